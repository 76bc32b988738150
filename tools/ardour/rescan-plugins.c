/* Ardour's headless Lua session tool never scans VST2 plug-ins: only the
   graphical program asks the plug-in manager to. Preloaded into the tool,
   this asks Ardour's own manager for a full scan (which runs Ardour's own
   out-of-process scanner) the first time the script lists plug-ins. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdbool.h>
#include <stddef.h>

#define LIST_PLUGINS "_ZN6ARDOUR6LuaAPI12list_pluginsB5cxx11Ev"

void* _ZN6ARDOUR6LuaAPI12list_pluginsB5cxx11Ev (void* result)
{
    static bool scanned = false;
    if (! scanned)
    {
        scanned = true;
        void* (*instance) (void) = (void* (*) (void)) dlsym (RTLD_DEFAULT, "_ZN6ARDOUR13PluginManager8instanceEv");
        void (*refresh) (void*, bool) = (void (*) (void*, bool)) dlsym (RTLD_DEFAULT, "_ZN6ARDOUR13PluginManager7refreshEb");
        if (instance != NULL && refresh != NULL)
            refresh (instance(), false);
    }

    /* The list comes back through the caller's storage, as for any C++
       function that returns a class by value. */
    void* (*listPlugins) (void*) = (void* (*) (void*)) dlsym (RTLD_NEXT, LIST_PLUGINS);
    return listPlugins (result);
}
