// The LOAD path of the customize file: the editor's file dialog hands over its choice.
#include <juce_gui_basics/juce_gui_basics.h>

#include "customize/CustomizeFile.h"
#include "customize/RegularFileStream.h"

using namespace customize;

namespace
{
// Shows the wait cursor for the length of a load, but only on the message thread. The decision is
// kept in shown, so the destructor hides only what the constructor has shown.
struct WaitCursor
{
    const bool shown;
    WaitCursor()
        : shown(juce::MessageManager::getInstanceWithoutCreating() != nullptr
                && juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        if (shown) juce::MouseCursor::showWaitCursor();
    }
    ~WaitCursor()
    {
        if (shown) juce::MouseCursor::hideWaitCursor();
    }
};
} // namespace

int CustomizeFile::ReadCutomizeFile(const juce::File& chosen)
{
    if (chosen == juce::File())
        return kCancelled;
    // Held until the return; SetWavFile takes it again, which works because a
    // juce::CriticalSection can be re-entered by its thread.
    const juce::ScopedLock sl(loadLock);
    const WaitCursor wait;

    juce::String text;
    juce::StringArray documents;
    juce::Array<VersionNumber_t> versions;
    int result = kBadFile;
    if (RegularFileStream::existsAtAll(chosen) && readTextFile(chosen, text)
        && GetXmlData(text, documents, versions) == kOk)
        result = SetXmlData(documents, versions);

    if (result != kOk)
    {
        InitCustomizeData();
        clearTextInForce();
        return kBadFile;
    }
    // A file kit.qcf in /a gives /a/kit/. The closing separator is needed because
    // SetWavFileFromDefaultFolder appends the file name directly.
    const juce::String folder = chosen.getParentDirectory().getFullPathName() + juce::File::getSeparatorString()
                                + chosen.getFileNameWithoutExtension() + juce::File::getSeparatorString();
    // Comes before SetWavFile, which asks for the sampler folder. Samples that fail to load do not
    // change the result.
    setTextInForce(chosen.getFullPathName(), folder, text);
    SetWavFile(versions);
    return kOk;
}
