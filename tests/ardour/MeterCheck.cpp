// Replays the time:Positions Ardour sent the time probe (tests/ardour/meter_session.lua)
// through the LV2 build's position keeper, block by block as the plug-in takes them, and
// checks at every block start the play head's position against Ardour's own quarter notes,
// what Ardour's VST3 hosting gives the VST3 build in the same session: the ppq, the tempo
// in quarter notes a minute and the meter, through a change of tempo where Ardour's map has
// one. At Ardour's default tempo note (the quarter) in
// every block; in a session that counts its tempo in another note, from the third of the
// host's beats on (the keeper learns the note from the host's advance, see HostPosition.h).
//   tvq_meter_check <probe log> <report of meter_session.lua>
#include "core/beat/HostPosition.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
int failures = 0;

void fail(const std::string& what)
{
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
}

// "key value" lines of the session script's report.
std::map<std::string, std::string> readReport(const char* path)
{
    std::map<std::string, std::string> r;
    std::ifstream in(path);
    std::string key, value;
    while (in >> key)
    {
        std::getline(in, value);
        r[key] = value;
    }
    return r;
}

// One probe line: "block <n> at <frames> field=value ...".
bool parse(const std::string& line, unsigned long long& block, long long& at, hostpos::Update& u)
{
    std::istringstream s(line);
    std::string word;
    if (! (s >> word) || word != "block" || ! (s >> block >> word >> at) || word != "at")
        return false;
    while (s >> word)
    {
        const auto eq = word.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string name = word.substr(0, eq);
        const double v = std::stod(word.substr(eq + 1));
        if (name == "frame")
            u.hasFrame = true, u.frame = (int64_t) v;
        else if (name == "speed")
            u.hasSpeed = true, u.speed = v;
        else if (name == "bar")
            u.hasBar = true, u.bar = (int64_t) v;
        else if (name == "barBeat")
            u.hasBarBeat = true, u.barBeat = v;
        else if (name == "beatUnit")
            u.hasBeatUnit = true, u.beatUnit = (int64_t) v;
        else if (name == "beatsPerBar")
            u.hasBeatsPerBar = true, u.beatsPerBar = v;
        else if (name == "beatsPerMinute")
            u.hasBpm = true, u.bpm = v;
        else if (name == "beat")
            u.hasBeat = true, u.beat = v;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: tvq_meter_check <probe log> <report>\n");
        return 2;
    }
    auto report = readReport(argv[2]);
    for (const char* key : { "done", "quarters-per-minute", "tempo-note", "meter", "relocated" })
        if (report.count(key) == 0)
        {
            fail(std::string("the session script's report has no ") + key);
            return 1;
        }
    const double qpm = std::stod(report["quarters-per-minute"]);
    const int tempoNote = std::stoi(report["tempo-note"]);
    double beatsPerBar = 0.0;
    int beatUnit = 0;
    std::istringstream(report["meter"]) >> beatsPerBar >> beatUnit;
    const long long relocated = std::stoll(report["relocated"]);
    // A tempo change in Ardour's map: its frame, its quarter notes and the tempo from there on.
    long long changeFrame = -1;
    double changeQuarters = 0.0, newQpm = qpm;
    if (report.count("tempo-change") != 0)
        std::istringstream(report["tempo-change"]) >> changeFrame >> changeQuarters >> newQpm;
    // Ardour's quarter notes at the relocation (its map places the bar's start on a sample).
    double relocatedQuarters = -1.0;
    {
        long long frame = 0;
        std::istringstream(report["relocated"]) >> frame >> relocatedQuarters;
    }
    bool sawRelocation = false, sawChange = false;
    // Ardour's own quarter notes and tempo at a frame.
    const auto ardourAt = [&](long long frame, double rate, double& quarters, double& tempo) {
        if (sawRelocation && relocatedQuarters >= 0.0 && frame >= relocated)
        {
            tempo = changeFrame >= 0 && relocated >= changeFrame ? newQpm : qpm;
            quarters = relocatedQuarters + (double) (frame - relocated) * tempo / (60.0 * rate);
            return;
        }
        if (changeFrame < 0 || frame < changeFrame)
        {
            quarters = (double) frame * qpm / (60.0 * rate);
            tempo = qpm;
            return;
        }
        quarters = changeQuarters + (double) (frame - changeFrame) * newQpm / (60.0 * rate);
        tempo = newQpm;
    };

    std::ifstream in(argv[1]);
    std::string line;
    double rate = 0.0;
    if (! std::getline(in, line) || std::sscanf(line.c_str(), "rate %lf", &rate) != 1 || rate <= 0.0)
    {
        fail("the probe wrote no rate");
        return 1;
    }
    hostpos::Keeper keeper(rate);
    unsigned long long last = 0;
    int positions = 0, rolling = 0, learning = 0;
    double worstPpq = 0.0, worstBpm = 0.0;
    long long worstFrame = 0;
    while (std::getline(in, line))
    {
        unsigned long long block = 0;
        long long at = 0;
        hostpos::Update u;
        if (! parse(line, block, at, u) || block < last || at < 0)
        {
            fail("a probe line the check cannot read: " + line);
            continue;
        }
        if (block > last)
            keeper.advance((uint32_t) (block - last));
        last = block;
        keeper.take(u, (uint32_t) at);
        if (at != 0 || ! u.hasFrame)
            continue;   // checked where the host says where the block starts
        ++positions;
        rolling += u.hasSpeed && u.speed != 0.0 ? 1 : 0;
        sawRelocation = sawRelocation || u.frame == relocated;
        const auto p = keeper.atBlockStart();
        double quarters = 0.0, tempo = 0.0;
        ardourAt(u.frame, rate, quarters, tempo);
        sawChange = sawChange || (changeFrame >= 0 && u.frame > changeFrame && ! sawRelocation);
        const double dPpq = p.hasPpq ? p.ppq - quarters : INFINITY, dBpm = p.hasBpm ? p.bpm - tempo : INFINITY;
        if (tempoNote != 4 && ! sawRelocation && quarters * beatUnit / 4.0 < 3.0)
        {
            // Before its third beat the host has not told its tempo note.
            learning += std::fabs(dPpq) > 1e-6 || std::fabs(dBpm) > 1e-9 ? 1 : 0;
            continue;
        }
        if (std::fabs(dPpq) > std::fabs(worstPpq))
        {
            worstPpq = dPpq;
            worstFrame = u.frame;
        }
        if (std::fabs(dBpm) > std::fabs(worstBpm))
            worstBpm = dBpm;
        if (! p.hasMeter || p.beatsPerBar != beatsPerBar || p.beatUnit != beatUnit)
            fail("frame " + std::to_string(u.frame) + ": the meter is not " + report["meter"]);
    }
    std::printf("positions %d (%d rolling), Ardour %.6g quarter notes a minute (tempo note 1/%d, meter%s); largest "
                "ppq - Ardour's quarter notes %.3g, largest tempo - Ardour's %.3g; %d blocks apart before the "
                "host's third beat\n",
                positions, rolling, qpm, tempoNote, report["meter"].c_str(), worstPpq, worstBpm, learning);
    if (rolling < 100)
        fail("the probe saw " + std::to_string(rolling) + " positions while rolling, fewer than 100");
    if (! sawRelocation)
        fail("no position at the relocation's frame " + std::to_string(relocated));
    if (changeFrame >= 0 && ! sawChange)
        fail("no position while rolling on past the tempo change at frame " + std::to_string(changeFrame));
    if (! (std::fabs(worstPpq) <= 1e-6))
        fail("the ppq parts from Ardour's quarter notes by " + std::to_string(worstPpq) + " at frame "
             + std::to_string(worstFrame));
    if (! (std::fabs(worstBpm) <= 1e-9))
        fail("the tempo parts from Ardour's quarter notes a minute by " + std::to_string(worstBpm));
    return failures == 0 ? 0 : 1;
}
