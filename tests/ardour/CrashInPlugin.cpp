// Stands in for Ardour in the tests of ardour_test.sh's judgement of crashes
// (fake_ardour/ardour7-lua): loads the plug-in module it is given, as a host does, and
// crashes inside it, by asking the module's factory to copy its description to an address
// where no memory is: a crash in a call into the plug-in, the plug-in's own code on the
// crashing thread's stack.
//   tvq_crash_in_plugin <plug-in module>
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: tvq_crash_in_plugin <plug-in module>\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto entry = module != nullptr ? (bool (*)(void*)) dlsym(module, "ModuleEntry") : nullptr;
    const auto getFactory = module != nullptr ? (Steinberg::IPluginFactory * (*) ()) dlsym(module, "GetPluginFactory") : nullptr;
    if (entry == nullptr || getFactory == nullptr || ! entry(module))
    {
        std::fprintf(stderr, "%s is not a VST3 module\n", argv[1]);
        return 1;
    }
    Steinberg::IPluginFactory* factory = getFactory();
    if (factory == nullptr)
        return 1;
    auto* nowhere = reinterpret_cast<Steinberg::PFactoryInfo*>(static_cast<uintptr_t>(16));
    factory->getFactoryInfo(nowhere);
    std::fprintf(stderr, "the plug-in did not crash\n");
    return 1;
}
