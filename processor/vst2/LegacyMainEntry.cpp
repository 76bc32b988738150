// The second entry point of the 32-bit Windows VST2 DLL. Hosts written before
// VST 2.4 look a 32-bit plug-in up by the name "main", newer ones by
// "VSTPluginMain"; the framework exports "main" only when built with
// Microsoft's compiler, so this build exports it itself, forwarding to the
// framework's entry point.
//
// A C++ function may not be called main, so the function gets the object
// file's spelling of the C name main directly (32-bit Windows objects prefix
// C names with an underscore), and the export is requested the way
// __declspec(dllexport) would request it, by a linker directive naming the
// C name: the DLL then exports it undecorated.
#include "pluginterfaces/vst2.x/aeffect.h"

#if defined (_WIN32) && ! defined (_WIN64)

extern "C" AEffect* VSTPluginMain (audioMasterCallback host);

extern "C" AEffect* sorvaneLegacyMain (audioMasterCallback host) asm ("_main");

AEffect* sorvaneLegacyMain (audioMasterCallback host)
{
    return VSTPluginMain (host);
}

asm (".section .drectve\n\t.ascii \" -export:main\"\n\t.text");

#endif
