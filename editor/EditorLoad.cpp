// LOAD and the unit's status on the panel: the customize file chosen in an asynchronous
// file dialog and loaded through the model, the failure box, the CONNECT indicator, the
// LINK OFF button and the body colour the unit reports.
#include "editor/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "customize/CustomizeFile.h"
#include "widgets/WidgetImageSelector.h"

namespace
{
// The system's file dialog. It lives until it has called back, also when the panel that
// opened it is closed first: the chooser holds itself through its own callback and lets go
// after the call has returned.
class ChooserDialog final : public Tvq7700pluginAudioProcessorEditor::LoadDialog
{
public:
    void open(const juce::File& start, std::function<void(const juce::File&)> done) override
    {
        auto chooser = std::make_shared<juce::FileChooser>(CustomizeFile::kLoadDialogTitle, start,
                                                           CustomizeFile::kLoadDialogPattern);
        current = chooser;
        chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [keep = chooser, done = std::move(done)](const juce::FileChooser& c) mutable {
                                 done(c.getResult());
                                 juce::MessageManager::callAsync([k = std::move(keep)] {});
                             });
    }

private:
    std::shared_ptr<juce::FileChooser> current;
};

class NativeFailureBox final : public Tvq7700pluginAudioProcessorEditor::LoadFailureBox
{
public:
    void show() override
    {
        juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                                    Tvq7700pluginAudioProcessorEditor::kLoadFailureTitle,
                                                    Tvq7700pluginAudioProcessorEditor::kLoadFailureText, nullptr,
                                                    nullptr);
    }
};
} // namespace

void Tvq7700pluginAudioProcessorEditor::setLoadSeams(std::shared_ptr<LoadDialog> dialog,
                                                     std::shared_ptr<LoadFailureBox> box)
{
    loadDialog = std::move(dialog);
    loadFailureBox = std::move(box);
}

void Tvq7700pluginAudioProcessorEditor::showLoadMenu()
{
    auto& pm = manager();
    if (! pm.beginCustomizeLoad())
        return;   // a dialog or a load is already under way
    if (loadDialog == nullptr)
        loadDialog = std::make_shared<ChooserDialog>();
    if (loadFailureBox == nullptr)
        loadFailureBox = std::make_shared<NativeFailureBox>();

    // The panel may be closed while the dialog is open: the load still happens, the box
    // still shows, and only a panel still open recomputes its labels.
    auto done = [panel = juce::Component::SafePointer<Tvq7700pluginAudioProcessorEditor>(this),
                 model = juce::WeakReference<ParameterManager>(&pm), box = loadFailureBox](const juce::File& chosen) {
        auto* m = model.get();
        if (m == nullptr)
            return;
        const bool ok = m->loadCustomizeData(chosen);
        if (! ok && box != nullptr)
            box->show();
        if (panel != nullptr)
            panel->customizeLoadFinished();
    };
    loadDialog->open(pm.getLoadDialogStart(), std::move(done));
}

void Tvq7700pluginAudioProcessorEditor::customizeLoadFinished()
{
    allLabelsUpdate();
}

//==============================================================================
// Connection, LINK and body colour

void Tvq7700pluginAudioProcessorEditor::NotifyMidiStatusChanged(int code)
{
    auto& pm = manager();
    if (code >= 1000)
    {
        if (pm.skinSetting.load() == 0)
            UpdateComponentImage();
        return;
    }
    switch (code)
    {
        case 0:
            pm.notifyToDisconnect();
            connectIndicator->setCurrentIndex(0);
            linkOffButton->setEnabled(false);
            repaint();
            break;
        case 1:
            if (! pm.getPlugAndPlayStatus())
                break;
            connectIndicator->setCurrentIndex(1);
            linkOffButton->setEnabled(true);
            repaint();
            break;
        case 2:
            if (pm.linkStatus.load() == 2)
            {
                linkOffButton->setToggleState(true, juce::dontSendNotification);
                pm.setParameterBeforeSnapShot();
                pm.sendSnapShot();
            }
            else
            {
                linkOffButton->setToggleState(false, juce::dontSendNotification);
            }
            repaint();
            break;
        default:
            break;
    }
}
