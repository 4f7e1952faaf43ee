/*
 * Opens the shared library inside a .vst3 bundle by its real path, runs its entry function and
 * takes its class factory; destruction undoes this in reverse. open() must succeed before
 * findComponent(), which uses the factory without a null check. The host object beside it answers
 * interface queries, gives its name and creates no objects.
 */
#include "tests/host/Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace vst3direct
{
using namespace Steinberg;

tresult PLUGIN_API Application::queryInterface(const TUID asked, void** obj)
{
    // No reference is counted, as addRef and release return a constant, so the owner must keep the
    // object alive while the plug-in holds it.
    const bool known = FUnknownPrivate::iidEqual(asked, FUnknown_iid) || FUnknownPrivate::iidEqual(asked, Vst::IHostApplication_iid);
    *obj = known ? this : nullptr;
    return known ? kResultOk : kNoInterface;
}

tresult PLUGIN_API Application::getName(Vst::String128 text)
{
    // String128 holds 128 characters: stopping at 127 leaves room for the terminator.
    size_t i = 0;
    for (; name[i] != '\0' && i < 127; ++i)
        text[i] = (Vst::TChar) name[i];
    text[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API Application::createInstance(TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

namespace
{
using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();
using FactoryFunction = IPluginFactory* (*)();
} // namespace

Module::~Module()
{
    // The factory's code lives in the library, so it is released before ModuleExit and dlclose.
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (library != nullptr)
    {
        if (auto* exit = (ExitFunction) dlsym(library, "ModuleExit"))
            exit();
        dlclose(library);
    }
}

bool Module::open(const std::string& bundle, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto folder = fs::canonical(bundle, ec);
    // The binary is named after the bundle path as given: X.vst3 holds Contents/x86_64-linux/X.so.
    const auto file = folder / "Contents" / "x86_64-linux" / (fs::path(bundle).stem().string() + ".so");
    if (ec || ! fs::is_regular_file(file))
    {
        error = "no VST3 module in " + bundle;
        return false;
    }
    modulePath = fs::canonical(file, ec).string();
    library = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = std::string("cannot load ") + modulePath + ": " + dlerror();
        return false;
    }
    const auto entry = (EntryFunction) dlsym(library, "ModuleEntry");
    const auto getFactory = (FactoryFunction) dlsym(library, "GetPluginFactory");
    // Evaluated left to right: the factory is asked for only after ModuleEntry has succeeded.
    if (entry == nullptr || getFactory == nullptr || ! entry(library) || (pluginFactory = getFactory()) == nullptr)
    {
        error = modulePath + " is not a VST3 module";
        return false;
    }
    return true;
}

bool Module::findComponent(const std::string& name, TUID cid) const
{
    for (int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (pluginFactory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0
            && (name.empty() || name == info.name))
        {
            std::memcpy(cid, info.cid, sizeof(TUID));
            return true;
        }
    }
    return false;
}
} // namespace vst3direct
