// JUCE's X declarations (Linux only), before its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "editor/PluginWindowErrors.h"

#if JUCE_LINUX
#include "editor/XErrorChain.h"

namespace
{
// JUCE's X connection while it is open, on the message thread only: JUCE opens it without
// Xlib's thread support in a plug-in, so no other thread may send on it.
Display* openDisplay()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || ! messages->isThisTheMessageThread())
        return nullptr;
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}
} // namespace
#endif

void holdXErrorsWhileInstanceLives(const juce::AudioProcessor& processor, std::shared_ptr<void>& hold)
{
#if JUCE_LINUX
    JUCE_ASSERT_MESSAGE_THREAD
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone || hold != nullptr)
        return;
    auto* display = openDisplay();
    if (display == nullptr)
        return;
    // Xlib's functions as JUCE loaded them: the plug-in does not link libX11 itself. They
    // stay valid while the host's own X library is loaded, after JUCE lets its copy go.
    auto* x11 = juce::X11Symbols::getInstance();
    xerrorchain::hold(display, x11->xSetErrorHandler, x11->xSync);
    hold = std::shared_ptr<void>(display, [](void*) { xerrorchain::letGo(openDisplay()); });
#else
    juce::ignoreUnused(processor, hold);
#endif
}
