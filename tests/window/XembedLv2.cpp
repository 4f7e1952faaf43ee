// The LV2 side of the xembed host: the plug-in instantiated by the tests' bare LV2 host,
// and its X11 UI from the same binary, given the host's window as ui:parent and the
// instance by instance-access; the host drives it by its idle interface, as Ardour and
// jalv do.
#include "tests/host/Lv2DirectHost.h"
#include "tests/window/XembedPanel.h"

#include <dlfcn.h>
#include <poll.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace xembedpanel
{
namespace
{
class Lv2Panel final : public Panel
{
public:
    ~Lv2Panel() override { close(); }

    bool load(const std::string& bundle, const std::string& uri, std::string& error)
    {
        pluginUri = uri;
        bundlePath = bundle.back() == '/' ? bundle : bundle + "/";
        if (! plugin.load(bundle, uri, 48000.0, 512, error))
            return false;
        using Entry = const LV2UI_Descriptor* (*) (uint32_t);
        const auto entry = reinterpret_cast<Entry>(dlsym(plugin.binaryLibrary(), "lv2ui_descriptor"));
        const std::string uiUri = uri + ":UI";
        for (uint32_t i = 0; entry != nullptr && descriptor == nullptr; ++i)
        {
            const auto* d = entry(i);
            if (d == nullptr)
                break;
            if (uiUri == d->URI)
                descriptor = d;
        }
        if (descriptor == nullptr)
            return (error = plugin.binaryPath() + " holds no UI " + uiUri), false;
        if (descriptor->extension_data != nullptr)
            idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        if (idle == nullptr)
            return (error = "the UI has no idle interface"), false;
        return true;
    }

    bool open(unsigned long parent, std::string& error) override
    {
        const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*>(parent) };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, plugin.instanceHandle() };
        const LV2_Feature mapFeature { LV2_URID__map, &map };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* features[] = { &parentFeature, &instanceFeature, &mapFeature, &idleFeature, nullptr };
        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate(descriptor, pluginUri.c_str(), bundlePath.c_str(), &Lv2Panel::write, this,
                                     &widget, features);
        if (ui == nullptr)
            return (error = "the UI did not instantiate"), false;
        return true;
    }

    void close() override
    {
        if (ui == nullptr)
            return;
        descriptor->cleanup(ui);
        ui = nullptr;
    }

    void pump(int ms) override
    {
        if (ui != nullptr)
            idle->idle(ui);
        poll(nullptr, 0, ms < 5 ? ms : 5);
    }

    const std::string& modulePath() const override { return plugin.binaryPath(); }

private:
    // What the UI writes to the plug-in's ports: the UI of JUCE's wrapper reaches the
    // instance directly, so nothing is expected here.
    static void write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

    lv2direct::Host plugin;
    LV2_URID_Map map { this, [](LV2_URID_Map_Handle h, const char* uri) {
                          return (LV2_URID) static_cast<Lv2Panel*>(h)->plugin.map(uri);
                      } };
    std::string pluginUri, bundlePath;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle ui = nullptr;
};
} // namespace

std::unique_ptr<Panel> makeLv2(const std::string& bundle, const std::string& uri, std::string& error)
{
    auto panel = std::make_unique<Lv2Panel>();
    if (! panel->load(bundle, uri, error))
        return nullptr;
    return panel;
}
} // namespace xembedpanel
