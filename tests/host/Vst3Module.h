#pragma once
// What the tests' bare VST3 hosts share: the module of a .vst3 bundle, loaded exactly from
// that bundle and closed again (ModuleExit, dlclose), and a host application object.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <string>

namespace vst3direct
{
// The host as the plug-in sees it: a name, and no messages or attribute lists.
class Application final : public Steinberg::Vst::IHostApplication
{
public:
    explicit Application(const char* hostName) : name(hostName) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID asked, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 text) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override;

private:
    const char* name;
};

class Module
{
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the module inside `bundle` and takes its factory; false, with `error` set, on
    // any failure.
    bool open(const std::string& bundle, std::string& error);
    // The class id of the audio component named `name` (any audio component: empty).
    bool findComponent(const std::string& name, Steinberg::TUID cid) const;

    Steinberg::IPluginFactory* factory() const { return pluginFactory; }
    // The real path of the module.
    const std::string& path() const { return modulePath; }

private:
    void* library = nullptr;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    std::string modulePath;
};
} // namespace vst3direct
