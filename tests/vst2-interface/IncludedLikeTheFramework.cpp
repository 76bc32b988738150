// Compiled (not run) for 32-bit targets by the vst2_interface_layout_* tests:
// the interface declarations are included inside a namespace, as the
// framework's VST2 code does, and their own size and offset checks must hold
// for that target's pointer size, alignment and packing.
namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffect.h"
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace Vst2

static_assert (sizeof (void*) == 4, "this check is meant for 32-bit targets");
