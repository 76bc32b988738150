// JUCE's JPEG loader includes <jpeglib.h> inside juce::jpeglibNamespace and
// then names jpeglibNamespace::boolean. MinGW's libjpeg-turbo skips its own
// typedef once <rpcndr.h> (via <windows.h>) has declared ::boolean, so the
// name is missing there; give the namespace the same (unsigned char) type.
#include_next <jpeglib.h>
typedef ::boolean boolean;
