/*
 * Turns the text of a customize file into the ranges, types and sampler records of a
 * CustomizeData_t, and holds the text, path and folder in force. A load runs one way: GetXmlData
 * splits the text into a "1.0" document and an optional "1.1" one, SetXmlData sets the defaults
 * and sends both through parseDocument and parseXml, and the section parsers write straight into
 * customizeData. Samples come last, once the documents are accepted. A failure before that puts
 * the defaults back, so no half-read file stays. loadLock covers customizeData and stateLock the
 * three strings; where both are held, loadLock is taken first.
 */
#include "customize/CustomizeFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "customize/RegularFileStream.h"

using namespace customize;

void SampleData::setPath(const juce::String& text)
{
    const juce::String cut = text.substring(0, kPathCapacity - 1);
    // Clearing the whole array first leaves no tail of a longer earlier path and supplies the
    // terminator, since the loop below stops one element before the end.
    std::fill(std::begin(path), std::end(path), L'\0');
    int i = 0;
    for (auto p = cut.getCharPointer(); ! p.isEmpty() && i < kPathCapacity - 1; ++i)
        path[i] = (wchar_t) p.getAndAdvance();
}

namespace
{
//==== element names
const char* const kSectionNames[4] = { "IsolateFx", "SceneFx", "ReleaseFx", "XpadFx" };
// The position in this table is also the effect's row in customizeData.isolate and its index into
// IsolateValue::maximum, so the order has to stay that of enum Isolate.
const char* const kIsolateNames[kIsolateEffects] = { "Isolator", "CutAdd", "TransRoll", "GateDrive" };
// In the order of enum Scene; the same index picks the effect's list in kSceneValues and its row
// in customizeData.scene.
const char* const kSceneNames[kSceneEffects] = { "BpfEcho", "Echo", "Noise", "SpiralUp", "ReverbUp",
                                                 "HpfEcho", "LpfEcho", "CrushEcho", "SpiralDown", "ReverbDown" };
const char* const kReleaseNames[kReleaseEffects] = { "VinylBrake", "Echo", "BackSpin" };
const char* const kXpadNames[kXpadRecords] = { "Roll", "Osc", "Sampler", "Pitch", "Xpad" };

// One child element of an effect: its text has to be an integer from 0 to maximum, and it lands in
// the given column of the effect's row.
struct ValueElement
{
    const char* name;
    int column;
    int maximum;
};

// Isolate FX: column and maximum per effect (-1: not read for that effect).
struct IsolateValue
{
    const char* name;
    int column;
    int maximum[kIsolateEffects];
};
// A column is shared by the four effects but its limit is not: LowMinCb goes up to 3 for Isolator
// and up to 2 for CutAdd. Freq1Cb and Freq2Cb are skipped for CutAdd and GateDrive, so those two
// effects load without them.
const IsolateValue kIsolateValues[] = {
    { "LowMinCb", 1, { 3, 2, 2, 2 } },  { "LowMaxCb", 2, { 3, 2, 2, 2 } },
    { "MidMinCb", 3, { 3, 1, 2, 2 } },  { "MidMaxCb", 4, { 3, 2, 2, 2 } },
    { "HighMinCb", 5, { 3, 1, 2, 2 } }, { "HighMaxCb", 6, { 3, 2, 2, 2 } },
    { "Freq1Cb", 7, { 2, -1, 2, -1 } }, { "Freq2Cb", 8, { 2, -1, 2, -1 } },
};

// Scene FX, document version "1.0": the value elements of each effect in reading order.
const ValueElement kSceneFilterEcho[] = {
    { "CenterFilterTypeCb", 1, 2 }, { "Sub1EchoTime1Cb", 2, 6 }, { "Sub1EchoTime2Cb", 3, 6 },
    { "Sub1EchoTime3Cb", 4, 6 },    { "Sub1EchoTime4Cb", 5, 6 }, { "Sub1EchoFeedbackCb", 6, 2 },
    { "Sub1EchoFreqLowerSld", 7, 2 }, { "Sub1EchoFreqUpperSld", 8, 2 }, { "Sub2ModResSelectBtn", 9, 1 },
    { "Sub2ModTypeCb", 10, 4 },     { "Sub2ResTypeCb", 11, 2 },
};
// Columns are fixed by meaning across the effects, not numbered through: this list jumps from 5 to
// 12, and the columns between keep their defaults.
const ValueElement kSceneEcho[] = {
    { "CenterFeedbackCb", 1, 1 }, { "Sub1EchoTime1Cb", 2, 8 }, { "Sub1EchoTime2Cb", 3, 8 },
    { "Sub1EchoTime3Cb", 4, 8 },  { "Sub1EchoTime4Cb", 5, 8 }, { "Sub2FilterTypeCb", 12, 2 },
};
// The slider columns 7 and 8 stop at 3 here. A version "1.1" document writes the same two columns
// with values up to 7.
const ValueElement kSceneNoise[] = {
    { "CenterFilterTypeCb", 1, 2 },  { "Sub1MinSld", 7, 3 },    { "Sub1MaxSld", 8, 3 },
    { "Sub2ModResSelectBtn", 9, 1 }, { "Sub2ModTypeCb", 10, 4 }, { "Sub2ResTypeCb", 11, 2 },
};
const ValueElement kSceneSpiral[] = {
    { "CenterSpiralTypeCb", 1, 2 }, { "Sub1EchoTime1Cb", 2, 6 }, { "Sub1EchoTime2Cb", 3, 6 },
    { "Sub1EchoTime3Cb", 4, 6 },    { "Sub1EchoTime4Cb", 5, 6 }, { "Sub2PitchTypeCb", 12, 1 },
};
const ValueElement kSceneReverb[] = {
    { "CenterRoomSizeCb", 1, 1 }, { "Sub1ReverbTimeMaxCb", 2, 2 }, { "Sub2FilterTypeCb", 12, 2 },
};
const ValueElement kSceneCrush[] = {
    { "CenterDepthCb", 1, 2 },   { "Sub1EchoTime1Cb", 2, 6 }, { "Sub1EchoTime2Cb", 3, 6 },
    { "Sub1EchoTime3Cb", 4, 6 }, { "Sub1EchoTime4Cb", 5, 6 }, { "Sub1FeedbackCb", 6, 2 },
    { "Sub2ModTypeCb", 10, 4 },
};

// Pairs a list with its length, because the lists differ in size and kSceneValues needs one
// element type for them. It points at the tables above and owns nothing.
struct ValueList
{
    const ValueElement* values;
    int count;
};
// Takes the count from the array's own type, so adding a row to a list needs no second edit.
template <size_t N>
constexpr ValueList listOf(const ValueElement (&v)[N]) { return { v, (int) N }; }

// Indexed by enum Scene. Effects with the same elements share a list, such as BpfEcho, HpfEcho and
// LpfEcho, but their values go to separate rows.
const ValueList kSceneValues[kSceneEffects] = {
    listOf(kSceneFilterEcho), listOf(kSceneEcho),   listOf(kSceneNoise),      listOf(kSceneSpiral),
    listOf(kSceneReverb),     listOf(kSceneFilterEcho), listOf(kSceneFilterEcho), listOf(kSceneCrush),
    listOf(kSceneSpiral),     listOf(kSceneReverb),
};

// A version "1.1" Noise range: indexed by "Sub1MaxSld", the largest "Sub1MinSld" allowed.
const int kNoiseMinLimit[8] = { 4, 5, 6, 7, 0, 1, 2, 3 };

// Release FX: maxima per effect VinylBrake / Echo / BackSpin (-1: not read).
struct ReleaseValue
{
    const char* name;
    int column;
    int maximum[kReleaseEffects];
};
// The rows are checked in this order and the first bad one ends the load. Area1Cb shows the limits
// per effect: 8 for VinylBrake, 5 for Echo, 8 for BackSpin.
const ReleaseValue kReleaseValues[] = {
    { "IsolateCb", 5, { 1, 1, 1 } },  { "SceneCb", 6, { 1, 1, 1 } },  { "XpadCb", 7, { 1, 1, 1 } },
    { "Area0Cb", 1, { 8, 8, 8 } },    { "Area1Cb", 2, { 8, 5, 8 } },  { "Area2Cb", 3, { 8, 5, 8 } },
    { "FeedbackCb", 4, { -1, 1, -1 } },
};

// Prefixes of the Osc element names; the index is also the offset inside each group of four
// values.
const char* const kDrumNames[4] = { "Kick", "Snare", "Clap", "Hihat" };

const char* const kRootTag = "TVQ-7700";
// Stops just before the quoted version, so that GetXmlData can read the next five characters,
// quotes included, as the version.
const char* const kRootOpen = "<TVQ-7700 version=";
const char* const kRootClose = "</TVQ-7700>";
const char* const kSecondDocumentHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

// Looks at direct children and gives null when there is none; the section parsers take that as
// "keep the defaults".
const juce::XmlElement* child(const juce::XmlElement& parent, const char* name)
{
    return parent.getChildByName(name);
}

// Every listed element has to be present and in range. The first that is not ends the walk with
// the earlier columns already written; SetXmlData's reset undoes them.
int readValues(const juce::XmlElement& effect, const ValueList& list, int32_t* row)
{
    for (int i = 0; i < list.count; ++i)
        if (CustomizeFile::checkXmlIntValue(effect, list.values[i].name, row[list.values[i].column], 0,
                                            list.values[i].maximum) != kOk)
            return kOutOfRange;
    return kOk;
}

// Strict UTF-8: the XML parser walks text that is not valid UTF-8 out of step with its
// length.
bool isValidUtf8(const juce::String& text)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text.toRawUTF8());
    while (*p != 0)
    {
        const uint8_t c = *p++;
        if (c < 0x80)
            continue;
        int extra;
        uint8_t low = 0x80, high = 0xBF;   // allowed range of the first continuation byte
        // The narrowed ranges reject overlong forms (after E0 and F0), surrogates (after ED) and
        // values above U+10FFFF (after F4). C0, C1, F5 and higher, and a stray continuation byte
        // fall through to the last branch. So E2 82 AC passes, while E0 80 80 fails on its second
        // byte.
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c == 0xE0) { extra = 2; low = 0xA0; }
        else if (c == 0xED) { extra = 2; high = 0x9F; }
        else if (c >= 0xE1 && c <= 0xEF) extra = 2;
        else if (c == 0xF0) { extra = 3; low = 0x90; }
        else if (c == 0xF4) { extra = 3; high = 0x8F; }
        else if (c >= 0xF1 && c <= 0xF3) extra = 3;
        else return false;
        // The string's terminating 0 lies below both lower bounds, so a sequence cut short by the
        // end of the text is refused at the terminator and nothing after it is read.
        for (int i = 0; i < extra; ++i, ++p)
            if (*p < (i == 0 ? low : 0x80) || *p > (i == 0 ? high : 0xBF))
                return false;
    }
    return true;
}

//==== well-formedness check before the XML parser sees the text
// JUCE's parser recovers from some malformed text by looping for ever, follows entity
// declarations of a document type without limit and recurses once per nesting level, so
// it only ever gets text that this strict reader of the plain XML a customize file uses
// has accepted: one root element, ASCII names, quoted attributes, the predefined and
// numeric character references, comments and CDATA sections, processing instructions
// only before the root, no document type, nesting within the limit.
class XmlGate
{
public:
    // The pointers lead into the UTF-32 form that the string itself holds, so the text has to
    // outlive the gate and stay unchanged while it reads.
    XmlGate(const juce::String& text, int maxDepth)
        : p(text.toUTF32().getAddress()), end(p + juce::CharPointer_UTF32(p).length()), limit(maxDepth) {}

    bool accept()
    {
        skipSpace();
        if (startsWith("<?xml") && ! skipPast("?>"))
            return false;
        if (! misc())
            return false;
        return p < end && *p == '<' && element(1);   // what follows the root is never read
    }

private:
    // The reading position that all the steps below share and advance. It has to be declared
    // before end, whose initialiser counts from it.
    const juce::juce_wchar* p;
    const juce::juce_wchar* const end;
    const int limit;

    static bool isSpace(juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isNameStart(juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool isNameChar(juce::juce_wchar c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    // Compares without moving p. Text that ends inside s gives false, so callers may ask at any
    // position, the end included.
    bool startsWith(const char* s) const
    {
        const juce::juce_wchar* q = p;
        for (; *s != 0; ++s, ++q)
            if (q >= end || *q != (juce::juce_wchar) (unsigned char) *s)
                return false;
        return true;
    }
    // Moves p just behind the next s. When there is none, p is left at the end of the text and the
    // callers give up.
    bool skipPast(const char* s)
    {
        for (; p < end; ++p)
            if (startsWith(s))
            {
                p += (int) std::strlen(s);
                return true;
            }
        return false;
    }
    void skipSpace()
    {
        while (p < end && isSpace(*p)) ++p;
    }
    // White space, comments and processing instructions.
    bool misc()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith("<!--"))
            {
                // Stepping over the opening first keeps its dashes from counting as part of the
                // close: "<!-->" is still an open comment.
                p += 4;
                if (! skipPast("-->")) return false;
            }
            else if (startsWith("<?"))
            {
                p += 2;
                if (! skipPast("?>")) return false;
            }
            else
                return true;
        }
    }
    // On success start and length mark the name inside the text, with no copy made; element()
    // later compares the end tag with that stretch.
    bool name(const juce::juce_wchar*& start, int& length)
    {
        if (p >= end || ! isNameStart(*p))
            return false;
        start = p;
        while (p < end && isNameChar(*p)) ++p;
        length = (int) (p - start);
        return true;
    }
    // After '&': a predefined or numeric character reference.
    bool reference()
    {
        for (const char* e : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith(e))
            {
                p += (int) std::strlen(e);
                return true;
            }
        if (p >= end || *p != '#')
            return false;
        ++p;
        const bool hex = p < end && *p == 'x';
        if (hex) ++p;
        int digits = 0;
        while (p < end && ((*p >= '0' && *p <= '9') || (hex && ((*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F')))))
            ++p, ++digits;
        // At most six digits are taken in either base, leading zeros included: "&#x1F600;" has
        // five and passes, "&#1114111;" has seven and is refused. "&#;" and "&#x;" have none.
        if (digits == 0 || digits > 6 || p >= end || *p != ';')
            return false;
        ++p;
        return true;
    }
    // Called with p on '<' and, when it returns true, leaves p just behind the element. It calls
    // itself for child elements, with one more in depth.
    bool element(int depth)
    {
        // Checked before anything is read, so the limit bounds this function's own recursion as
        // well. The root has depth 1: with a limit of 3, a fourth nested element is refused.
        if (depth > limit)
            return false;
        ++p;   // '<'
        const juce::juce_wchar* tag;
        int tagLength;
        // A name has to follow '<' directly. This is where "<!DOCTYPE" and other "<!" forms end,
        // since '!' cannot start a name.
        if (! name(tag, tagLength))
            return false;
        for (;;)
        {
            // Noted before the space is skipped, because an attribute has to be set off by white
            // space: a="1"b="2" is refused, while "/>" and '>' may follow directly.
            const bool spaced = p < end && isSpace(*p);
            skipSpace();
            if (p >= end)
                return false;
            if (startsWith("/>"))
            {
                p += 2;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                break;
            }
            const juce::juce_wchar* attribute;
            int attributeLength;
            if (! spaced || ! name(attribute, attributeLength))
                return false;
            skipSpace();
            if (p >= end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (p >= end || (*p != '"' && *p != '\''))
                return false;
            const juce::juce_wchar quote = *p++;
            while (p < end && *p != quote)
            {
                if (*p == '<')
                    return false;
                // The increment puts p behind the '&' before reference() runs, which expects to
                // start there.
                if (*p++ == '&' && ! reference())
                    return false;
            }
            if (p >= end)
                return false;
            ++p;
        }
        // Content up to the matching end tag.
        while (p < end)
        {
            if (*p == '&')
            {
                ++p;
                if (! reference()) return false;
            }
            else if (*p != '<')
                ++p;
            else if (startsWith("</"))
            {
                p += 2;
                const juce::juce_wchar* closing;
                int closingLength;
                if (! name(closing, closingLength) || closingLength != tagLength
                    || ! std::equal(tag, tag + tagLength, closing))
                    return false;
                skipSpace();
                if (p >= end || *p != '>')
                    return false;
                ++p;
                return true;
            }
            else if (startsWith("<!--"))
            {
                p += 4;
                if (! skipPast("-->")) return false;
            }
            else if (startsWith("<![CDATA["))
            {
                p += 9;
                if (! skipPast("]]>")) return false;
            }
            else if (startsWith("<?"))
                return false;   // the parser loops for ever on one followed by text
            else if (! element(depth + 1))
                return false;
        }
        // The text ended before the end tag of this element.
        return false;
    }
};
} // namespace

//==============================================================================
CustomizeFile::CustomizeFile()
    : readLeft(new float[kReadFrames]),
      readRight(new float[kReadFrames]),
      convertedLeft(new float[kConvertedFrames + kConvertedHeadroom]),
      convertedRight(new float[kConvertedFrames + kConvertedHeadroom]),
      staging(new float[kStagingBytes / sizeof(float)]),
      ioBuffer(new uint8_t[kIoBufferBytes]),
      converter(std::make_unique<c_src>())
{
    // Puts the defaults in place, so the getters have a full set of values before the first file
    // is read.
    InitCustomizeData();
}

CustomizeFile::~CustomizeFile() = default;

//==== restore
int CustomizeFile::ReadCutomizeFile(const juce::String& text, const juce::String& path, const juce::String& folder)
{
    // Held for the whole load, samples included, so a reader of customizeData sees the state
    // before it or after it and not a mix.
    const juce::ScopedLock sl(loadLock);
    juce::StringArray documents;
    juce::Array<VersionNumber_t> versions;
    if (GetXmlData(text, documents, versions) == kOk && SetXmlData(documents, versions) == kOk)
    {
        // The documents are accepted at this point. What SetWavFile then makes of the samples does
        // not change the result of this call.
        setTextInForce(path, folder, text);
        SetWavFile(versions);
        return kOk;
    }
    // Also reached when the text holds no document: kNotFound from GetXmlData becomes kBadFile
    // here. The stored text is dropped, but the earlier path and folder stay.
    InitCustomizeData();
    clearTextInForce();
    return kBadFile;
}

juce::File CustomizeFile::getLoadDialogStart() const
{
    const juce::String path = getQcfPath();
    // juce::File expects an absolute path, so an empty or relative one falls back to the working
    // directory. Whether the file exists is not checked.
    if (path.isNotEmpty() && juce::File::isAbsolutePath(path))
        return juce::File(path);
    return juce::File::getCurrentWorkingDirectory();
}

//==== splitting
int CustomizeFile::GetXmlData(const juce::String& text, juce::StringArray& documents,
                              juce::Array<VersionNumber_t>& versions)
{
    documents.clear();
    versions.clear();
    if (text.length() > kMaxTextLength || ! isValidUtf8(text))
        return kBadFile;

    const juce::String open(kRootOpen);
    const juce::String close(kRootClose);
    const juce::String open11 = open + "\"1.1\"";
    bool found10 = false, found11 = false;

    // Looks at each root tag in turn. The search starts at the second character, so a tag at the
    // very start of the text is not found; a declaration in front of it is enough. A version other
    // than the two below is passed over.
    for (int pos = text.indexOf(1, open); pos >= 0; pos = text.indexOf(pos + 1, open))
    {
        const juce::String quoted = text.substring(pos + open.length(), pos + open.length() + 5);
        if (quoted == "\"1.0\"")
        {
            if (found10)
                return kBadFile;
            found10 = true;
            // The first document begins with the text, so it keeps the declaration of the file.
            // Without a closing tag it takes the whole text, and parseDocument decides about it.
            const int closeAt = text.indexOf(close);
            documents.add(closeAt < 0 ? text : text.substring(0, closeAt + close.length()));
            versions.add(Version1_0);
        }
        else if (quoted == "\"1.1\"")
        {
            // A "1.1" document adds to a "1.0" one, so it may come only after it, and once. The
            // lists therefore hold at most two entries, with "1.0" first.
            if (! found10 || found11)
                return kBadFile;
            found11 = true;
            const int startAt = text.indexOf(open11);
            const int closeAt = text.indexOf(startAt, close);
            // Cut from the middle of the text, this part has no declaration of its own, so one is
            // put in front.
            documents.add(juce::String(kSecondDocumentHeader)
                          + (closeAt < 0 ? text.substring(startAt) : text.substring(startAt, closeAt + close.length())));
            versions.add(Version1_1);
        }
    }
    return found10 ? kOk : kNotFound;
}

int CustomizeFile::GetXmlData(const juce::File& file, juce::StringArray& documents,
                              juce::Array<VersionNumber_t>& versions)
{
    juce::String text;
    if (! readTextFile(file, text))
    {
        // Emptied here because the overload that would clear them is not reached, and a caller's
        // earlier documents would remain.
        documents.clear();
        versions.clear();
        return kBadFile;
    }
    return GetXmlData(text, documents, versions);
}

//==== parsing
std::unique_ptr<juce::XmlElement> CustomizeFile::parseDocument(const juce::String& text)
{
    // The extra 64 characters make room for the 40 of kSecondDocumentHeader. The order matters:
    // the gate and JUCE's parser see only text that passed the length and UTF-8 checks, and the
    // parser only what the gate accepted.
    if (text.length() > kMaxTextLength + 64 || ! isValidUtf8(text) || ! XmlGate(text, kMaxElementDepth).accept())
        return nullptr;
    juce::XmlDocument document(text);   // from the text alone: no input source, no files
    return document.getDocumentElement();
}

int CustomizeFile::SetXmlData(const juce::StringArray& documents, const juce::Array<VersionNumber_t>& versions)
{
    // Elements and effects that the documents leave out keep these defaults. The documents are
    // then applied in order, so the Noise range of a "1.1" document replaces that of the "1.0"
    // one.
    InitCustomizeData();
    for (int i = 0; i < documents.size(); ++i)
    {
        auto root = parseDocument(documents[i]);
        if (root == nullptr || ! parseXml(*root, versions[i]))
        {
            InitCustomizeData();
            return kBadFile;
        }
    }
    return kOk;
}

bool CustomizeFile::parseXml(const juce::XmlElement& root, VersionNumber_t version)
{
    if (root.getTagName() != kRootTag)
        return false;
    const juce::String v = root.getStringAttribute("version", "0.0");
    if (v != "1.0" && v != "1.1")
        return false;
    // The section parsers go by the version that GetXmlData found, not by the attribute read here.
    // The first section that fails stops the rest.
    return parseIsolateFxXml(root, version) == kOk && parseSceneFxXml(root, version) == kOk
           && parseReleaseFxXml(root, version) == kOk && parseXPadFxXml(root, version) == kOk;
}

int CustomizeFile::parseIsolateFxXml(const juce::XmlElement& root, VersionNumber_t version)
{
    const juce::XmlElement* section = child(root, kSectionNames[0]);
    if (section == nullptr)
        return kOk;
    if (version == Version1_1)
        return kOutOfRange;
    // Lock has to be there and be 0 or 1, but its value is not kept. Scene FX asks for it in the
    // same way; Release FX and the X-PAD do not.
    int32_t lock = 0;
    if (checkXmlIntValue(*section, "Lock", lock, 0, 1) != kOk)
        return kOutOfRange;
    for (int f = 0; f < kIsolateEffects; ++f)
    {
        const juce::XmlElement* effect = child(*section, kIsolateNames[f]);
        // An absent effect is fine and keeps its defaults; one that is present has to bring all
        // the elements read for it.
        if (effect == nullptr)
            continue;
        for (const IsolateValue& v : kIsolateValues)
            if (v.maximum[f] >= 0
                && checkXmlIntValue(*effect, v.name, customizeData.isolate[f][v.column], 0, v.maximum[f]) != kOk)
                return kOutOfRange;
    }
    return kOk;
}

int CustomizeFile::parseSceneFxXml(const juce::XmlElement& root, VersionNumber_t version)
{
    const juce::XmlElement* section = child(root, kSectionNames[1]);
    if (section == nullptr)
        return kOk;
    if (version == Version1_1)
    {
        for (int f = 0; f < kSceneEffects; ++f)
        {
            const juce::XmlElement* effect = child(*section, kSceneNames[f]);
            if (effect == nullptr)
                continue;
            // Noise is the one scene effect a "1.1" document may set.
            if (f != Noise)
                return kOutOfRange;
            int32_t minimum = 0, maximum = 0;
            // The range checks have to come before the table, which maximum indexes. With a
            // maximum of 5 the table gives 1, so a minimum of 0 or 1 passes and 2 is refused. Both
            // values are stored only after the pair has passed.
            if (checkXmlIntValue(*effect, "Sub1MinSld", minimum, 0, 7) != kOk
                || checkXmlIntValue(*effect, "Sub1MaxSld", maximum, 0, 7) != kOk
                || kNoiseMinLimit[maximum] < minimum)
                return kOutOfRange;
            customizeData.scene[Noise][7] = minimum;
            customizeData.scene[Noise][8] = maximum;
        }
        return kOk;
    }
    int32_t lock = 0;
    if (checkXmlIntValue(*section, "Lock", lock, 0, 1) != kOk)
        return kOutOfRange;
    for (int f = 0; f < kSceneEffects; ++f)
    {
        const juce::XmlElement* effect = child(*section, kSceneNames[f]);
        if (effect != nullptr && readValues(*effect, kSceneValues[f], customizeData.scene[f]) != kOk)
            return kOutOfRange;
    }
    return kOk;
}

int CustomizeFile::parseReleaseFxXml(const juce::XmlElement& root, VersionNumber_t version)
{
    const juce::XmlElement* section = child(root, kSectionNames[2]);
    if (section == nullptr)
        return kOk;
    // Unlike an X-PAD section, which is ignored in a "1.1" document, a Release FX section there
    // makes the whole file fail.
    if (version == Version1_1)
        return kOutOfRange;
    for (int f = 0; f < kReleaseEffects; ++f)
    {
        const juce::XmlElement* effect = child(*section, kReleaseNames[f]);
        if (effect == nullptr)
            continue;
        for (const ReleaseValue& v : kReleaseValues)
            if (v.maximum[f] >= 0
                && checkXmlIntValue(*effect, v.name, customizeData.release[f][v.column], 0, v.maximum[f]) != kOk)
                return kOutOfRange;
    }
    return kOk;
}

int CustomizeFile::parseXPadFxXml(const juce::XmlElement& root, VersionNumber_t version)
{
    const juce::XmlElement* section = child(root, kSectionNames[3]);
    if (section == nullptr || version == Version1_1)
        return kOk;

    if (const juce::XmlElement* roll = child(*section, kXpadNames[Roll]))
        if (checkXmlIntValue(*roll, "RollBtn", customizeData.xpad[Roll].value[1], 0, 2) != kOk)
            return kOutOfRange;

    if (const juce::XmlElement* osc = child(*section, kXpadNames[Osc]))
    {
        int32_t* value = customizeData.xpad[Osc].value;
        for (int d = 0; d < 4; ++d)
        {
            const juce::String drum(kDrumNames[d]);
            // Three groups of four, by drum: gain in 4 to 7, decay in 8 to 11, envelope in 12 to
            // 15. SnareDecayCb goes to value[9]. The joined name is a temporary that lives until
            // the whole condition is worked out, long enough for the call.
            if (checkXmlIntValue(*osc, (drum + "GainCb").toRawUTF8(), value[4 + d], 0, 6) != kOk
                || checkXmlIntValue(*osc, (drum + "DecayCb").toRawUTF8(), value[8 + d], 0, 2) != kOk
                || checkXmlIntValue(*osc, (drum + "EnvelopeCb").toRawUTF8(), value[12 + d], 0, 1) != kOk)
                return kOutOfRange;
        }
    }

    if (const juce::XmlElement* sampler = child(*section, kXpadNames[Sampler]))
    {
        for (int b = 0; b < kBanks; ++b)
            for (int s = 0; s < kSlots; ++s)
            {
                // Names count from 1 and records from 0: Bank3Slot4 is b = 2, s = 3 and so record
                // 11.
                const juce::String name = "Bank" + juce::String(b + 1) + "Slot" + juce::String(s + 1);
                const juce::XmlElement* slot = sampler->getChildByName(name);
                if (slot == nullptr)
                    continue;
                SampleData& record = customizeData.sampleRecord(b, s);
                if (const juce::XmlElement* file = slot->getChildByName("File"))
                    record.setPath(file->getAllSubText());
                // File, Start and End are optional one by one, and an absent one leaves its
                // default. Start and End are taken as read, with no range applied at this step.
                if (const juce::XmlElement* start = slot->getChildByName("Start"))
                    record.start = readQcfInteger(start->getAllSubText());
                if (const juce::XmlElement* end = slot->getChildByName("End"))
                    record.end = readQcfInteger(end->getAllSubText());
            }
    }

    if (const juce::XmlElement* pitch = child(*section, kXpadNames[Pitch]))
        if (checkXmlIntValue(*pitch, "MinusCb", customizeData.xpad[Pitch].value[2], 0, 11) != kOk
            || checkXmlIntValue(*pitch, "PlusCb", customizeData.xpad[Pitch].value[3], 0, 11) != kOk)
            return kOutOfRange;

    if (const juce::XmlElement* xpad = child(*section, kXpadNames[XpadPositions]))
        for (int p = 0; p < 5; ++p)
            if (checkXmlIntValue(*xpad, ("Position" + juce::String(p)).toRawUTF8(),
                                 customizeData.xpad[XpadPositions].value[16 + p], 0, 15) != kOk)
                return kOutOfRange;
    return kOk;
}

// A missing element counts as out of range, and out is written only on success. An element without
// digits reads as 0, so an empty one passes where 0 is allowed.
int CustomizeFile::checkXmlIntValue(const juce::XmlElement& element, const char* name, int32_t& out,
                                    int minimum, int maximum)
{
    const juce::XmlElement* value = element.getChildByName(name);
    if (value == nullptr)
        return kOutOfRange;
    const int32_t v = readQcfInteger(value->getAllSubText());
    if (v < minimum || v > maximum)
        return kOutOfRange;
    out = v;
    return kOk;
}

// Reads white space, an optional '-', then digits up to the first other character: " -7" gives -7,
// "12abc" gives 12, and "+5" gives 0, as '+' is not accepted. Values beyond int32 are held to its
// limits.
int32_t CustomizeFile::readQcfInteger(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (magnitude <= (int64_t) INT32_MAX + 1)
            magnitude = magnitude * 10 + (int64_t) (*p - '0');
    if (negative)
        return magnitude > (int64_t) INT32_MAX + 1 ? INT32_MIN : (int32_t) -magnitude;
    return magnitude > INT32_MAX ? INT32_MAX : (int32_t) magnitude;
}

//==== data
void CustomizeFile::InitCustomizeData()
{
    CustomizeData_t& d = customizeData;
    // Cleared array by array, because the structure also holds juce::String objects, which a
    // memset over the whole would destroy.
    std::memset(d.isolate, 0, sizeof(d.isolate));
    std::memset(d.scene, 0, sizeof(d.scene));
    std::memset(d.release, 0, sizeof(d.release));
    for (XpadRecord_t& x : d.xpad)
    {
        std::memset(x.value, 0, sizeof(x.value));
        for (SampleData& s : x.sample)
            s = SampleData();
    }
    for (auto& bank : d.fileName)
        for (juce::String& name : bank)
            name.clear();

    // From here on the defaults that are not 0. They have to stay within the maxima of the tables
    // above, since they are not checked again.
    const int isolator[6] = { 3, 2, 3, 2, 3, 2 };
    for (int c = 0; c < 6; ++c)
        d.isolate[Isolator][1 + c] = isolator[c];
    for (int f : { BpfEcho, HpfEcho, LpfEcho })
    {
        for (int c = 0; c < 4; ++c) d.scene[f][2 + c] = 2 + c;
        d.scene[f][7] = 1;
        d.scene[f][8] = 2;
    }
    d.scene[SceneEcho][1] = 1;
    for (int c = 0; c < 4; ++c) d.scene[SceneEcho][2 + c] = 2 + c;
    d.scene[Noise][7] = 1;
    d.scene[Noise][8] = 2;
    for (int f : { SpiralUp, SpiralDown, CrushEcho })
        for (int c = 0; c < 4; ++c) d.scene[f][2 + c] = 2 + c;
    d.scene[ReverbDown][12] = 1;

    // These fill the columns from 1 on. Echo has a fourth value because column 4 is its feedback,
    // which the other two effects do not read.
    const int vinyl[3] = { 8, 5, 2 }, echo[4] = { 5, 3, 2, 1 }, back[3] = { 5, 3, 2 };
    for (int c = 0; c < 3; ++c) d.release[VinylBrake][1 + c] = vinyl[c];
    for (int c = 0; c < 4; ++c) d.release[ReleaseEcho][1 + c] = echo[c];
    for (int c = 0; c < 3; ++c) d.release[BackSpin][1 + c] = back[c];

    for (int k = 0; k < 4; ++k)
    {
        d.xpad[Osc].value[4 + k] = 3;
        d.xpad[Osc].value[8 + k] = 1;
        d.xpad[Osc].value[12 + k] = 0;
    }
    d.xpad[Pitch].value[2] = 11;
    d.xpad[Pitch].value[3] = 11;
    const int positions[5] = { 12, 14, 0, 3, 5 };
    for (int p = 0; p < 5; ++p)
        d.xpad[XpadPositions].value[16 + p] = positions[p];
}

void CustomizeFile::GetCutomizeData(CustomizeData_t* out) const
{
    if (out == nullptr)
        return;
    // A call during a load waits here until the load is over, samples included.
    const juce::ScopedLock sl(loadLock);
    *out = customizeData;
}

void CustomizeFile::GetSamplerInfo(SampleData out[kSampleRecords]) const
{
    const juce::ScopedLock sl(loadLock);
    for (int i = 0; i < kSampleRecords; ++i)
    {
        out[i] = customizeData.xpad[Sampler].sample[i];
        // The loop flag survives only for the first slot of a bank with a tempo of at least 40.00
        // BPM. Record 4 at 12000 keeps it; record 5 loses it at the same tempo. Only the copy is
        // changed, not customizeData.
        if (i % kSlots != 0 || out[i].tempo <= 3999)
            out[i].loop = false;
    }
}

bool CustomizeFile::readTextFile(const juce::File& file, juce::String& text)
{
    // A character takes up to four bytes in UTF-8, so a larger file cannot be within the limit and
    // is turned away before memory is set aside for it.
    auto in = RegularFileStream::open(file);
    if (in == nullptr || in->getTotalLength() > (juce::int64) kMaxTextLength * 4)
        return false;
    juce::MemoryBlock bytes;
    const int size = (int) in->getTotalLength();
    bytes.setSize((size_t) size);
    if (size > 0 && in->read(bytes.getData(), size) != size)
        return false;
    text = juce::String::createStringFromData(bytes.getData(), size);
    // Counted again in characters, because a plain ASCII file under the byte limit may still be
    // four times too long. By now text has been replaced, even when the result is false.
    return text.length() <= kMaxTextLength;
}

juce::String CustomizeFile::getQcfFileString(const juce::String& path)
{
    juce::String text;
    // Every failure gives an empty string, so a caller cannot tell an unreadable file from an
    // empty one.
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path) || ! readTextFile(juce::File(path), text))
        return {};
    return text;
}

void CustomizeFile::setTextInForce(const juce::String& path, const juce::String& folder, const juce::String& text)
{
    // The three strings change under one lock, so getStateStrings hands out a set that belongs
    // together; calls to the single getters may fall on either side of a change.
    const juce::ScopedLock sl(stateLock);
    qcfPath = path;
    samplerFolder = folder;
    qcfText = text;
}

void CustomizeFile::clearTextInForce()
{
    const juce::ScopedLock sl(stateLock);
    qcfText.clear();
}

void CustomizeFile::getStateStrings(juce::String& path, juce::String& folder, juce::String& text) const
{
    const juce::ScopedLock sl(stateLock);
    path = qcfPath;
    folder = samplerFolder;
    text = qcfText;
}

juce::String CustomizeFile::getQcfPath() const
{
    const juce::ScopedLock sl(stateLock);
    return qcfPath;
}

juce::String CustomizeFile::getSamplerFolder() const
{
    const juce::ScopedLock sl(stateLock);
    return samplerFolder;
}

juce::String CustomizeFile::getFileName(int bank, int slot) const
{
    // Checked first, as the indices go straight into the array; a bank or slot outside it gives an
    // empty name.
    if (bank < 0 || bank >= kBanks || slot < 0 || slot >= kSlots)
        return {};
    const juce::ScopedLock sl(loadLock);
    return customizeData.fileName[bank][slot];
}

void CustomizeFile::AddListener(Listener* listener)
{
    // Null and a listener that is already in the list are ignored, so one removal undoes repeated
    // adds.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void CustomizeFile::RemoveListener(Listener* listener)
{
    listeners.removeFirstMatchingValue(listener);
}

void CustomizeFile::setBankWriteGuard(BankWriteGuard* guard)
{
    // Under loadLock the guard cannot change in the middle of a ReadCutomizeFile call.
    const juce::ScopedLock sl(loadLock);
    bankGuard = guard;
}
