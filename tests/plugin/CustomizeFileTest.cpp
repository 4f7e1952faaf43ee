// The customize file: splitting into documents, parsing and range checks, the factory
// defaults, the customize index, the text in force and the hardening against bad text.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <future>
#include <sys/stat.h>
#include <thread>

#include "customize/CustomizeIndex.h"
#include "tests/plugin/CustomizeTestSupport.h"

using namespace fixtures;

namespace
{
// The texts hold UTF-8 bytes, so they are decoded as such with their byte count; juce::String's
// plain constructor from const char* is meant for 7-bit text.
juce::String js(const std::string& s) { return juce::String::fromUTF8(s.data(), (int) s.size()); }

// Uses the overload that restores a saved state: the content comes from the first argument, so the
// path and folder need not exist.
int restoreText(CustomizeFile& f, const std::string& text)
{
    return f.ReadCutomizeFile(js(text), "/nowhere/Set.QCF", "/nowhere/Set/");
}

// Copies the whole data set for each entry read, so the value comes from what is in force at the
// time of the call and passes through the same index as the layout tests.
int32_t indexOf(const CustomizeFile& f, int index)
{
    auto data = std::make_unique<CustomizeData_t>();
    f.GetCutomizeData(data.get());
    return CustomizeIndex::valueAt(*data, index);
}

// The factory customize index written out from the list of defaults, entry by entry.
std::vector<int32_t> expectedDefaultIndex()
{
    // Entries that are not set below stay 0 and are compared as 0. Columns count from 1 in the
    // lists that follow, hence the "c - 1" in each position.
    std::vector<int32_t> v(273, 0);
    // In pairs of minimum and maximum for the low, mid and high bands: 3 and 2 each time, in
    // entries 0 to 5.
    const int isolator[6] = { 3, 2, 3, 2, 3, 2 };
    for (int c = 1; c <= 6; ++c) v[(size_t) (c - 1)] = isolator[c - 1];
    // Ten scene effects of twelve columns fill entries 32 to 151: scene(2, 7, 1) sets entry 32 +
    // 24 + 6 = 62.
    auto scene = [&](int f, int c, int x) { v[(size_t) (32 + f * 12 + c - 1)] = x; };
    for (int f : { 0, 5, 6 })   // BpfEcho, HpfEcho, LpfEcho
    {
        for (int c = 2; c <= 5; ++c) scene(f, c, c);
        scene(f, 7, 1);
        scene(f, 8, 2);
    }
    scene(1, 1, 1);
    for (int c = 2; c <= 5; ++c) scene(1, c, c);
    scene(2, 7, 1);
    scene(2, 8, 2);
    for (int f : { 3, 8, 7 })   // SpiralUp, SpiralDown, CrushEcho
        for (int c = 2; c <= 5; ++c) scene(f, c, c);
    scene(9, 12, 1);
    // Three release effects of seven columns fill entries 152 to 172: release(1, 4, 1) sets entry
    // 152 + 7 + 3 = 162.
    auto release = [&](int f, int c, int x) { v[(size_t) (152 + f * 7 + c - 1)] = x; };
    release(0, 1, 8); release(0, 2, 5); release(0, 3, 2);
    release(1, 1, 5); release(1, 2, 3); release(1, 3, 2); release(1, 4, 1);
    release(2, 1, 5); release(2, 2, 3); release(2, 3, 2);
    // Each drum has three neighbouring entries, gain, decay and envelope; the envelopes at 198,
    // 201, 204 and 207 keep their 0.
    for (int d = 0; d < 4; ++d)
    {
        v[(size_t) (196 + 3 * d)] = 3;       // gain
        v[(size_t) (197 + 3 * d)] = 1;       // decay
    }
    v[234] = 11;
    v[235] = 11;
    const int positions[5] = { 12, 14, 0, 3, 5 };
    for (int p = 0; p < 5; ++p) v[(size_t) (268 + p)] = positions[p];
    return v;
}

// A SceneFx section holding Echo alone. Its first time can be varied to go in or out of range, and
// leaving out the filter type makes a section that lacks one required element. The other times
// include 8, which Echo accepts.
std::string sceneEcho(int time1, bool withFilterType = true)
{
    std::string e = value("CenterFeedbackCb", 0) + value("Sub1EchoTime1Cb", time1) + value("Sub1EchoTime2Cb", 1)
                    + value("Sub1EchoTime3Cb", 7) + value("Sub1EchoTime4Cb", 8);
    if (withFilterType) e += value("Sub2FilterTypeCb", 2);
    return element("SceneFx", value("Lock", 1) + element("Echo", e));
}

// The full set of elements BpfEcho asks for, all 0 but the first time, so that the outcome of a
// load turns on that one value. Its limit is 6, lower than Echo's 8.
std::string bpfEchoWithTime1(int time1)
{
    return element("SceneFx", value("Lock", 0) + element("BpfEcho", value("CenterFilterTypeCb", 0)
        + value("Sub1EchoTime1Cb", time1) + value("Sub1EchoTime2Cb", 0) + value("Sub1EchoTime3Cb", 0)
        + value("Sub1EchoTime4Cb", 0) + value("Sub1EchoFeedbackCb", 0) + value("Sub1EchoFreqLowerSld", 0)
        + value("Sub1EchoFreqUpperSld", 0) + value("Sub2ModResSelectBtn", 0) + value("Sub2ModTypeCb", 0)
        + value("Sub2ResTypeCb", 0)));
}

// The short form for a 1.1 document: no Lock and just the two Noise sliders, which would not be
// enough in a 1.0 document.
std::string noise11(int minimum, int maximum)
{
    return element("SceneFx", element("Noise", value("Sub1MinSld", minimum) + value("Sub1MaxSld", maximum)));
}
} // namespace

TEST(CustomizeDefaults, FactoryIndexHoldsTheListedDefaultsAndZeroElsewhere)
{
    // Nothing is loaded, so the values come from construction alone.
    CustomizeFile f;
    const auto expected = expectedDefaultIndex();
    for (int i = 0; i < 273; ++i)
        EXPECT_EQ(indexOf(f, i), expected[(size_t) i]) << "index " << i;
    auto data = std::make_unique<CustomizeData_t>();
    f.GetCutomizeData(data.get());
    EXPECT_EQ(CustomizeIndex::valueAt(*data, 268), 12);
    // The index ends at 272. Positions on either side of it read as 0 instead of reaching outside
    // the data.
    EXPECT_EQ(CustomizeIndex::valueAt(*data, 273), 0);
    EXPECT_EQ(CustomizeIndex::valueAt(*data, -1), 0);
    for (int b = 0; b < 4; ++b)
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_TRUE(data->fileName[b][s].isEmpty());
            EXPECT_TRUE(data->sampleRecord(b, s).getPath().isEmpty());
            EXPECT_EQ(data->sampleRecord(b, s).end, 0);
        }
}

TEST(CustomizeIndexLayout, EntriesSitWhereTheCommandWriterReadsThem)
{
    auto d = std::make_unique<CustomizeData_t>();
    // Each cell holds a number that names its origin, as 2032 is scene effect 1, column 12. The
    // row steps are larger than the column counts, so no two cells share a value.
    for (int f = 0; f < 4; ++f) for (int c = 0; c < 9; ++c) d->isolate[f][c] = 1000 + f * 10 + c;
    for (int f = 0; f < 10; ++f) for (int c = 0; c < 13; ++c) d->scene[f][c] = 2000 + f * 20 + c;
    for (int f = 0; f < 3; ++f) for (int c = 0; c < 8; ++c) d->release[f][c] = 3000 + f * 10 + c;
    for (int x = 0; x < 5; ++x) for (int v = 0; v < 21; ++v) d->xpad[x].value[v] = 4000 + x * 100 + v;

    // Column 0 of each table has no entry: the index starts at column 1. Entry 43 is where
    // BpfEcho's column 12 would fall, yet it reads the same cell as entry 55. The voices are
    // regrouped as well: the data keeps four gains, four decays and four envelopes together (cells
    // 4 to 15), the index puts the three values of one drum side by side.
    struct Case { int index; int32_t value; const char* what; };
    const Case cases[] = {
        { 0, 1001, "Isolator LowMinCb" },      { 31, 1038, "GateDrive column 8" },
        { 32, 2001, "BpfEcho column 1" },      { 43, 2032, "BpfEcho's slot 12 carries Echo's filter type" },
        { 55, 2032, "Echo Sub2FilterTypeCb" }, { 151, 2192, "ReverbDown column 12" },
        { 152, 3001, "VinylBrake Area0Cb" },   { 172, 3027, "BackSpin XpadCb" },
        { 173, 4001, "RollBtn" },
        { 196, 4104, "Kick gain" }, { 197, 4108, "Kick decay" }, { 198, 4112, "Kick envelope" },
        { 205, 4107, "Hihat gain" }, { 207, 4115, "Hihat envelope" },
        { 234, 4302, "MinusCb" }, { 235, 4303, "PlusCb" },
        { 268, 4416, "Position0" }, { 272, 4420, "Position4" },
    };
    // The same cases go through the flat copy and the single read, so the two ways to the data
    // cannot drift apart unnoticed.
    int32_t flat[CustomizeIndex::kSize];
    CustomizeIndex::flatten(*d, flat);
    for (const Case& c : cases)
    {
        EXPECT_EQ(CustomizeIndex::valueAt(*d, c.index), c.value) << c.what;
        EXPECT_EQ(flat[c.index], c.value) << c.what;
    }
}

TEST(CustomizeSplit, DocumentsAreFoundOnlyInTheOrderAndFormTheFileUses)
{
    struct Case { const char* what; std::string text; int result; int documents; };
    const std::string doc10 = qcfDocument("1.0", "");
    const std::string doc11 = qcfDocument("1.1", "");
    // A root tag is found only with some character before it, which is why the bare cases start
    // with a space. 1004 means that no usable document was found, 1003 that documents were found
    // but repeated or in the wrong order, and then none is handed out.
    const Case cases[] = {
        { "root tag at the very first character", doc10, 1004, 0 },
        { "one 1.0 document after a declaration", qcfFile(""), 1000, 1 },
        { "1.0 then 1.1", qcfFile("", "", true), 1000, 2 },
        { "two 1.0 documents", qcfFile("") + doc10, 1003, 0 },
        { "1.1 before 1.0", " " + doc11 + doc10, 1003, 0 },
        { "two 1.1 documents", qcfFile("", "", true) + doc11, 1003, 0 },
        { "only another version", " " + qcfDocument("2.0", ""), 1004, 0 },
        { "single-quoted version", " <TVQ-7700 version='1.0'></TVQ-7700>", 1004, 0 },
        { "no document at all", "hello", 1004, 0 },
    };
    for (const Case& c : cases)
    {
        CustomizeFile f;
        juce::StringArray docs;
        juce::Array<VersionNumber_t> versions;
        EXPECT_EQ(f.GetXmlData(js(c.text), docs, versions), c.result) << c.what;
        if (c.result == 1000)
        {
            // The count is asserted first because the checks below pick documents by position.
            ASSERT_EQ(docs.size(), c.documents) << c.what;
            EXPECT_TRUE(docs[0].startsWith("<?xml")) << "the declaration stays with the first document";
            if (c.documents == 2)
            {
                EXPECT_EQ(versions[0], Version1_0);
                EXPECT_EQ(versions[1], Version1_1);
                // The second document has to stand on its own for the XML parser, so it too must
                // begin with a declaration, and it must stop exactly at its closing tag.
                EXPECT_TRUE(docs[1].startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<TVQ-7700 version=\"1.1\">"));
                EXPECT_TRUE(docs[1].endsWith("</TVQ-7700>"));
            }
        }
    }
}

TEST(CustomizeParse, EachFileLoadsOrFailsAsAWholeWithTheRightValues)
{
    struct Case
    {
        const char* what;
        std::string text;
        int result;
        int index;       // an entry to check after the load (-1: none)
        int32_t value;
    };
    // Complete but for Freq2Cb, to show that one absent element fails the load.
    const std::string isolatorNoFreq2 = element("IsolateFx", value("Lock", 0) + element("Isolator",
        value("LowMinCb", 0) + value("LowMaxCb", 0) + value("MidMinCb", 0) + value("MidMaxCb", 0)
        + value("HighMinCb", 0) + value("HighMaxCb", 0) + value("Freq1Cb", 0)));
    // CutAdd is the second isolate effect, so its entries start at 8, and entry 8 + 2 is MidMinCb
    // with the value 1. The variant below differs in that one element, raised to 2.
    const std::string cutAdd = element("IsolateFx", value("Lock", 1) + element("CutAdd",
        value("LowMinCb", 2) + value("LowMaxCb", 2) + value("MidMinCb", 1) + value("MidMaxCb", 2)
        + value("HighMinCb", 1) + value("HighMaxCb", 2)));
    const std::string cutAddMid2 = element("IsolateFx", value("Lock", 1) + element("CutAdd",
        value("LowMinCb", 2) + value("LowMaxCb", 2) + value("MidMinCb", 2) + value("MidMaxCb", 2)
        + value("HighMinCb", 1) + value("HighMaxCb", 2)));
    // The release effects share these three switches and then add their own areas; Echo alone of
    // the two used here also has a feedback value.
    const std::string common = value("IsolateCb", 1) + value("SceneCb", 0) + value("XpadCb", 1);
    const std::string echoRelease = element("ReleaseFx", element("Echo", common + value("Area0Cb", 7)
        + value("Area1Cb", 5) + value("Area2Cb", 4) + value("FeedbackCb", 1)));
    const std::string echoReleaseArea1Six = element("ReleaseFx", element("Echo", common + value("Area0Cb", 7)
        + value("Area1Cb", 6) + value("Area2Cb", 4) + value("FeedbackCb", 1)));
    const std::string echoReleaseNoFeedback = element("ReleaseFx", element("Echo", common + value("Area0Cb", 7)
        + value("Area1Cb", 5) + value("Area2Cb", 4)));
    const std::string vinylArea1Eight = element("ReleaseFx", element("VinylBrake", common + value("Area0Cb", 8)
        + value("Area1Cb", 8) + value("Area2Cb", 8)));
    std::string osc;
    for (const char* d : { "Kick", "Snare", "Clap", "Hihat" })
        osc += value(std::string(d) + "GainCb", 5) + value(std::string(d) + "DecayCb", 2) + value(std::string(d) + "EnvelopeCb", 1);
    // Hihat is the last drum and its envelope the last of the three elements, so cutting from that
    // tag to the end removes exactly one element.
    const std::string oscMissingHihatEnvelope = osc.substr(0, osc.rfind("<HihatEnvelopeCb>"));
    std::string positions;
    // Positions 0 to 3 are in range, so the last one, 16, is what makes the section fail.
    for (int p = 0; p < 5; ++p) positions += value("Position" + std::to_string(p), p == 4 ? 16 : p);

    // In the Noise cases the entries are 32 + 24 + 6 = 62 for the minimum and 63 for the maximum.
    // The sliders run the other way round from their names: 5 with 1 loads, while 2 with 5 fails
    // because the minimum lies below the maximum. A 1.1 document is applied after 1.0, so its 7
    // replaces the 3. It may carry Noise but no other scene effect, and its XpadFx section is
    // passed over, out-of-range value included.
    const Case cases[] = {
        { "a document without sections keeps the defaults", qcfFile(""), 1000, 1, 2 },
        { "every section and effect at its maximum", qcfFile(fullDocumentBody()), 1000, 0, 3 },
        { "Echo alone replaces its values", qcfFile(sceneEcho(7)), 1000, 32 + 12 + 1, 7 },
        { "Echo alone: Echo's filter type also in slot 43", qcfFile(sceneEcho(7)), 1000, 43, 2 },
        { "Echo alone: BpfEcho keeps its default", qcfFile(sceneEcho(7)), 1000, 32 + 1, 2 },
        { "Echo without Sub2FilterTypeCb fails", qcfFile(sceneEcho(7, false)), 1003, 32 + 12 + 1, 2 },
        { "Echo time 9 is out of range", qcfFile(sceneEcho(9)), 1003, -1, 0 },
        { "BpfEcho time 7 is out of range", qcfFile(bpfEchoWithTime1(7)), 1003, -1, 0 },
        { "BpfEcho time 6 loads", qcfFile(bpfEchoWithTime1(6)), 1000, 33, 6 },
        { "SceneFx without Lock fails", qcfFile(element("SceneFx", "")), 1003, -1, 0 },
        { "Lock 2 is out of range", qcfFile(element("SceneFx", value("Lock", 2))), 1003, -1, 0 },
        { "Isolator needs Freq2Cb", qcfFile(isolatorNoFreq2), 1003, -1, 0 },
        { "CutAdd reads no Freq values", qcfFile(cutAdd), 1000, 8 + 2, 1 },
        { "CutAdd MidMinCb maximum is 1", qcfFile(cutAddMid2), 1003, -1, 0 },
        { "release Echo", qcfFile(echoRelease), 1000, 152 + 7 + 3, 1 },
        { "release Echo Area1Cb maximum is 5", qcfFile(echoReleaseArea1Six), 1003, -1, 0 },
        { "release Echo needs FeedbackCb", qcfFile(echoReleaseNoFeedback), 1003, -1, 0 },
        { "VinylBrake Area1Cb goes to 8", qcfFile(vinylArea1Eight), 1000, 153, 8 },
        { "Osc values", qcfFile(element("XpadFx", element("Osc", osc))), 1000, 205, 5 },
        { "Osc missing one element fails", qcfFile(element("XpadFx", element("Osc", oscMissingHihatEnvelope))), 1003, -1, 0 },
        { "Position 16 is out of range", qcfFile(element("XpadFx", element("Xpad", positions))), 1003, -1, 0 },
        { "Pitch", qcfFile(element("XpadFx", element("Pitch", value("MinusCb", 0) + value("PlusCb", 4)))), 1000, 235, 4 },
        { "RollBtn 3 is out of range", qcfFile(element("XpadFx", element("Roll", value("RollBtn", 3)))), 1003, -1, 0 },
        { "1.1 Noise 5 under maximum 1 loads", qcfFile("", noise11(5, 1), true), 1000, 32 + 24 + 6, 5 },
        { "1.1 Noise maximum 1 stored", qcfFile("", noise11(5, 1), true), 1000, 32 + 24 + 7, 1 },
        { "1.1 Noise 2 under maximum 5 fails", qcfFile("", noise11(2, 5), true), 1003, -1, 0 },
        { "1.1 Noise 8 is out of range", qcfFile("", noise11(8, 0), true), 1003, -1, 0 },
        { "1.1 wins over 1.0", qcfFile(element("SceneFx", value("Lock", 0) + element("Noise", value("CenterFilterTypeCb", 0)
              + value("Sub1MinSld", 3) + value("Sub1MaxSld", 3) + value("Sub2ModResSelectBtn", 0) + value("Sub2ModTypeCb", 0)
              + value("Sub2ResTypeCb", 0))), noise11(7, 3), true), 1000, 32 + 24 + 6, 7 },
        { "1.1 with another Scene effect fails", qcfFile("", element("SceneFx", element("Echo", "")), true), 1003, -1, 0 },
        { "1.1 with IsolateFx fails", qcfFile("", element("IsolateFx", ""), true), 1003, -1, 0 },
        { "1.1 with ReleaseFx fails", qcfFile("", element("ReleaseFx", ""), true), 1003, -1, 0 },
        { "1.1 with XpadFx is ignored", qcfFile("", element("XpadFx", element("Roll", value("RollBtn", 9))), true), 1000, 173, 0 },
        { "a value of 4x reads 4", qcfFile(element("XpadFx", element("Pitch", "<MinusCb>4x</MinusCb><PlusCb>1</PlusCb>"))), 1000, 234, 4 },
        { "an empty value reads 0", qcfFile(element("XpadFx", element("Pitch", "<MinusCb></MinusCb><PlusCb>1</PlusCb>"))), 1000, 234, 0 },
        { "+3 reads 0, not 3", qcfFile(element("XpadFx", element("Pitch", "<MinusCb>+3</MinusCb><PlusCb>1</PlusCb>"))), 1000, 234, 0 },
        { "XML that does not parse", qcfFile("<SceneFx>"), 1003, -1, 0 },
        { "wrong root tag", "<?xml version=\"1.0\"?><Other><TVQ-7700 version=\"1.0\"></TVQ-7700></Other>", 1003, -1, 0 },
        { "no document", "<?xml version=\"1.0\"?><TVQ-7700></TVQ-7700>", 1003, -1, 0 },
        { "empty text", "", 1003, -1, 0 },
    };
    for (const Case& c : cases)
    {
        // A new object per case means that an expected default really is the factory value and not
        // a leftover of the case before.
        CustomizeFile f;
        EXPECT_EQ(restoreText(f, c.text), c.result) << c.what;
        // A failure may come late in a document, after earlier values were read. Comparing the
        // full index shows that none of them stays in force.
        if (c.result != 1000)
        {
            const auto defaults = expectedDefaultIndex();
            for (int i = 0; i < 273; ++i)
                ASSERT_EQ(indexOf(f, i), defaults[(size_t) i]) << c.what << ": defaults in force, index " << i;
        }
        if (c.index >= 0)
        {
            EXPECT_EQ(indexOf(f, c.index), c.value) << c.what;
        }
    }
}

TEST(CustomizeParse, AFailedLoadAfterAGoodOneReturnsToTheFactoryDefaultsNotThePreviousFile)
{
    CustomizeFile f;
    const std::string isolator = element("IsolateFx", value("Lock", 0) + element("Isolator",
        value("LowMinCb", 0) + value("LowMaxCb", 1) + value("MidMinCb", 0) + value("MidMaxCb", 0)
        + value("HighMinCb", 0) + value("HighMaxCb", 0) + value("Freq1Cb", 0) + value("Freq2Cb", 0)));
    // The load sets entries 0 and 1 to 0 and 1, away from their defaults 3 and 2, so the three
    // possible outcomes after the next load can be told apart.
    ASSERT_EQ(restoreText(f, qcfFile(isolator)), 1000);
    EXPECT_EQ(indexOf(f, 0), 0);
    EXPECT_EQ(indexOf(f, 1), 1);
    // This text has no isolate section at all and fails on a scene value, yet the isolate entries
    // must go back to the defaults as well.
    EXPECT_EQ(restoreText(f, qcfFile(sceneEcho(9))), 1003);
    EXPECT_EQ(indexOf(f, 0), 3);
    EXPECT_EQ(indexOf(f, 1), 2);
}

TEST(CustomizeNumbers, TheNumberReaderReadsLeadingDigitsWithoutOverflow)
{
    struct Case { const char* text; int32_t value; };
    // Leading white space is skipped and a minus counts only directly before a digit. A plus, a
    // letter or a lone minus gives 0, and reading stops at the first character that is no digit.
    // Numbers beyond 32 bits stick at the nearest limit, so 2147483648 reads as 2147483647.
    const Case cases[] = {
        { "4x", 4 }, { "", 0 }, { "  -12", -12 }, { "+3", 0 }, { "- 3", 0 }, { "-", 0 }, { "\n\t7 ", 7 },
        { "007", 7 }, { "x5", 0 }, { "2147483647", INT32_MAX }, { "2147483648", INT32_MAX },
        { "-2147483648", INT32_MIN }, { "-2147483649", INT32_MIN },
        { "99999999999999999999999", INT32_MAX }, { "-99999999999999999999999", INT32_MIN },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CustomizeFile::readQcfInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(CustomizeHardening, HostileOrOversizedTextIsRefusedQuicklyWithTheDefaultsInForce)
{
    // The elements are opened and never closed, so a parser that calls itself for each level would
    // go 200 000 calls deep before it met the error.
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    // With the root and XpadFx around them, the two strings nest 31 and 42 levels deep, one on
    // each side of the depth limit.
    std::string depth31, depth40;
    for (int i = 0; i < 29; ++i) depth31 += "<n>";   // root, XpadFx and 29 more
    for (int i = 0; i < 29; ++i) depth31 += "</n>";
    for (int i = 0; i < 40; ++i) depth40 += "<n>";
    for (int i = 0; i < 40; ++i) depth40 += "</n>";
    // Each entity holds ten of the one before, so the single &e; in MinusCb would expand to 10 000
    // copies of the first text.
    const std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE TVQ-7700 [<!ENTITY a \"hahahahahahahahahahaha\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>\n"
                               + qcfDocument("1.0", element("XpadFx", element("Pitch", "<MinusCb>&e;</MinusCb><PlusCb>1</PlusCb>")));
    // Expanding this entity yields itself again, so a parser that followed it would never come to
    // an end.
    const std::string selfEntity = "<?xml version=\"1.0\"?>\n<!DOCTYPE TVQ-7700 [<!ENTITY a \"&a;\">]>\n"
                                   + qcfDocument("1.0", element("XpadFx", element("Pitch", "<MinusCb>&a;</MinusCb><PlusCb>1</PlusCb>")));
    // Without the DOCTYPE line this would be an empty document, which loads, so it is the
    // reference to an outside file that gets it refused.
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE TVQ-7700 SYSTEM \"/etc/passwd\">\n"
                                 + qcfDocument("1.0", "");
    // The 600 KiB sit inside a comment, which a smaller file may well contain, so the size of the
    // text is what decides.
    const std::string big = qcfFile("<!--" + std::string(600 * 1024, 'x') + "-->");

    struct Case { const char* what; std::string text; int result; };
    // The comment before the full document holds opening tags without closing ones: tags inside
    // comments must not count towards the nesting.
    const Case cases[] = {
        { "200 000 nested elements", qcfFile(deep), 1003 },
        { "nested 40 deep", qcfFile(element("XpadFx", depth40)), 1003 },
        { "nested 31 deep loads", qcfFile(element("XpadFx", depth31)), 1000 },
        { "exponential entities", laughs, 1003 },
        { "self-referencing entity", selfEntity, 1003 },
        { "external document type", external, 1003 },
        { "text above the size limit", big, 1003 },
        { "a real file with comments", qcfFile("<!-- <a><b><c> -->" + fullDocumentBody()), 1000 },
        { "a processing instruction followed by text", qcfFile("<?pi?>text"), 1003 },
        { "a tag name with spaces after the bracket", qcfFile("< SceneFx/>"), 1003 },
        { "an unknown entity", qcfFile(element("SceneFx", "&nbsp;")), 1003 },
    };
    for (const Case& c : cases)
    {
        CustomizeFile f;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(restoreText(f, c.text), c.result) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)) << c.what;   // a blow-up, not a slow machine
        if (c.result != 1000)
        {
            // Entry 0 is 3 among the factory defaults, a quick sign that they are in force after a
            // refusal.
            EXPECT_EQ(indexOf(f, 0), 3) << c.what;
        }
    }
}

TEST(CustomizeHardening, AFileThatIsNotValidUtf8IsRefusedBeforeTheXmlParserSeesIt)
{
    // Found by the fuzzer: the XML parser never finished on this text.
    const std::string hang = "<?xml versing=\"UTF-8\"?>\n<TVQ-7700 version=\"1.0\">\n version=\"1.0\">\n<IsolateFx>"
                             "<Lock>1</Lock>></LpfEcho><CrerEch\noTime1\xcb\xcb\xcb<?xml?xml version=\"1.0\" "
                             "encoding=\"UTF-8\"?>\n00 version=\"1.0\">\n<x><L1";
    // The bytes C0 B1 spell the digit 1 in two bytes instead of one. UTF-8 forbids such long
    // forms, so the file is refused even though a lenient decoder would read a valid number.
    const std::string overlong = qcfFile(element("XpadFx", element("Pitch", "<MinusCb>\xc0\xb1</MinusCb><PlusCb>1</PlusCb>")));
    // C3 A9 is the correct encoding of an accented e, so bytes above 127 alone must not get a file
    // refused.
    const std::string accented = qcfFile(samplerSection({ { 1, 1, "/samples/caf\xc3\xa9.wav" } }));
    TempFolder temp;
    CustomizeFile f;
    struct Case { const char* what; std::string bytes; int result; };
    // One object takes the three files in turn, and the valid one has to be last because the
    // sample path is read back from it after the loop.
    for (const Case& c : { Case { "the fuzzer's text", hang, 1003 }, Case { "an overlong encoding", overlong, 1003 },
                           Case { "valid UTF-8 in a path", accented, 1000 } })
    {
        // The file is written from raw bytes; going through juce::String could alter the invalid
        // sequences before they reached the disk.
        const juce::File file = temp.write("odd.QCF", Bytes(c.bytes.begin(), c.bytes.end()));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(f.ReadCutomizeFile(file), c.result) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)) << c.what;   // a blow-up, not a slow machine
    }
    auto data = std::make_unique<CustomizeData_t>();
    f.GetCutomizeData(data.get());
    // The section names bank 1 and slot 1, while the records count from 0. The path must come back
    // with its accent intact.
    EXPECT_EQ(data->sampleRecord(0, 0).getPath(), juce::String::fromUTF8("/samples/caf\xc3\xa9.wav"));
}

TEST(CustomizeLoadEntry, TheDialogsChoiceLoadsCancelsOrFails)
{
    TempFolder temp;
    CustomizeFile f;
    const juce::File good = temp.writeText("Set.QCF", qcfFile(sceneEcho(7)));
    ASSERT_EQ(f.ReadCutomizeFile(good), 1000);
    EXPECT_EQ(f.getQcfPath(), good.getFullPathName());
    // The sampler folder is the path of the QCF file without its extension and with a closing
    // slash.
    EXPECT_EQ(f.getSamplerFolder(), temp.dir.getFullPathName() + "/Set/");
    EXPECT_EQ(f.getLoadDialogStart(), good);
    EXPECT_EQ(indexOf(f, 45), 7);

    // Cancel: nothing changes.
    EXPECT_EQ(f.ReadCutomizeFile(juce::File()), 1002);
    EXPECT_EQ(indexOf(f, 45), 7);
    EXPECT_EQ(f.getQcfPath(), good.getFullPathName());

    // A missing file, a folder, a FIFO, bad text: 1003, defaults, path and folder kept.
    const juce::File fifo = temp.dir.getChildFile("pipe.QCF");
    // Opening a FIFO for reading normally blocks until something opens it for writing, and here
    // nothing does, so the loader has to turn it down without waiting on it.
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    temp.dir.getChildFile("folder.QCF").createDirectory();
    const juce::File bad = temp.writeText("bad.QCF", qcfFile(sceneEcho(9)));
    for (const juce::File& chosen : { temp.dir.getChildFile("missing.QCF"), temp.dir.getChildFile("folder.QCF"), fifo, bad })
    {
        // The good file is loaded again before each bad choice, so entry 45 is 7 at that point and
        // a 2 afterwards can only come from the fallback to the defaults.
        ASSERT_EQ(f.ReadCutomizeFile(good), 1000);
        // The load runs on another thread so that a blocked call is reported as a failure with the
        // name of the file.
        auto pending = std::async(std::launch::async, [&] { return f.ReadCutomizeFile(chosen); });
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "blocked on " << chosen.getFileName();
        EXPECT_EQ(pending.get(), 1003) << chosen.getFileName();
        EXPECT_EQ(indexOf(f, 45), 2) << chosen.getFileName();
        // The path still names the last file that loaded, not the one that failed.
        EXPECT_EQ(f.getQcfPath(), good.getFullPathName());
    }
}

TEST(CustomizeState, TheSavedTextIsTheTextInForceNotTheFileOnDisk)
{
    TempFolder temp;
    CustomizeFile f;
    juce::String path, folder, text;
    // Before any load there is nothing to save, so the three strings are empty.
    f.getStateStrings(path, folder, text);
    EXPECT_TRUE(path.isEmpty() && folder.isEmpty() && text.isEmpty());

    const std::string loaded = qcfFile(sceneEcho(7));
    const juce::File file = temp.writeText("Set.QCF", loaded);
    ASSERT_EQ(f.ReadCutomizeFile(file), 1000);
    // Overwriting the file after the load makes the two sources differ: the state must give back
    // what was loaded, not read the disk again.
    file.replaceWithText("changed on disk after loading");
    f.getStateStrings(path, folder, text);
    EXPECT_EQ(path, file.getFullPathName());
    EXPECT_EQ(folder, temp.dir.getFullPathName() + "/Set/");
    EXPECT_EQ(text, js(loaded));

    // Restoring that state into a new instance gives the same values.
    CustomizeFile g;
    // The restoring call takes the text first, then path and folder, whereas getStateStrings hands
    // out path, folder, text. As the three are of one type, a mix-up would compile.
    EXPECT_EQ(g.ReadCutomizeFile(text, path, folder), 1000);
    EXPECT_EQ(indexOf(g, 45), 7);
    juce::String path2, folder2, text2;
    // Saving again after a restore must give the same three strings, or a project would drift each
    // time it is stored and opened.
    g.getStateStrings(path2, folder2, text2);
    EXPECT_EQ(path2, path);
    EXPECT_EQ(folder2, folder);
    EXPECT_EQ(text2, text);

    // After a failed load the defaults are in force: no text is saved for them.
    EXPECT_EQ(f.ReadCutomizeFile(temp.writeText("bad.QCF", "junk")), 1003);
    // The text is emptied, so restoring this state cannot bring back the earlier values, while the
    // path stays that of the last good file. getQcfFileString, in contrast, reads the disk each
    // time.
    f.getStateStrings(path, folder, text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(path, file.getFullPathName());
    EXPECT_EQ(CustomizeFile::getQcfFileString(file.getFullPathName()), "changed on disk after loading");
}

TEST(CustomizeListeners, NullAndDuplicateListenersAreIgnoredAndEverySlotIsReportedOnceInOrder)
{
    CustomizeFile f;
    RecordingListener a;
    // A null entry that was kept would be called during the load below.
    f.AddListener(nullptr);
    f.AddListener(&a);
    f.AddListener(&a);
    ASSERT_EQ(restoreText(f, qcfFile("")), 1000);
    // There are 4 banks of 4 slots, so a listener added twice must still get 16 notices and not
    // 32. The count is asserted because the loop indexes into the list.
    ASSERT_EQ(a.notices.size(), 16u);
    for (unsigned i = 0; i < 16; ++i)
    {
        // The order is bank by bank: notice 6 is bank 1, slot 2, both counted from 0.
        EXPECT_EQ(a.notices[i].bank, i / 4);
        EXPECT_EQ(a.notices[i].slot, i % 4);
        // The document has no sampler section, so empty slots are reported too, with loaded set to
        // false.
        EXPECT_FALSE(a.notices[i].loaded);
    }
    // One removal must be enough although the listener was added twice; a second entry left behind
    // would fill the cleared list again.
    f.RemoveListener(&a);
    a.notices.clear();
    ASSERT_EQ(restoreText(f, qcfFile("")), 1000);
    EXPECT_TRUE(a.notices.empty());
}
