// The plug-in's X error handler (editor/XErrorChain.*) against Xlib's own handler slot:
// which errors it takes, which it passes on, and which handler is installed after each
// order of holds, lets-go and a third handler installed in between. No X server is
// needed: Xlib keeps the handler without a connection, and the handlers are called here
// as Xlib calls them, with connections that are only addresses.
// gtest before Xlib's macros (None, Bool).
#include <gtest/gtest.h>

#include "editor/XErrorChain.h"

#include <vector>

namespace
{
int connections[3];
Display* const own = reinterpret_cast<Display*>(&connections[0]);
Display* const other = reinterpret_cast<Display*>(&connections[1]);

std::vector<Display*> hostSaw, thirdSaw;
XErrorHandler beforeThird = nullptr;
XErrorHandler installedAtSync = nullptr;
std::vector<Display*> synced;

int hostHandler(Display* d, XErrorEvent*)
{
    hostSaw.push_back(d);
    return 0;
}

int thirdHandler(Display* d, XErrorEvent* e)
{
    thirdSaw.push_back(d);
    return beforeThird(d, e);
}

int probe(Display*, XErrorEvent*)
{
    return 0;
}

XErrorHandler installed()
{
    const auto current = XSetErrorHandler(probe);
    XSetErrorHandler(current);
    return current;
}

void sync(Display* d, Bool)
{
    synced.push_back(d);
    installedAtSync = installed();
}

// An error on `d`, handed to whatever handler is installed, as Xlib does.
void errorOn(Display* d)
{
    XErrorEvent event {};
    event.type = 0;
    event.display = d;
    event.error_code = BadWindow;
    event.request_code = 15;   // X_QueryTree
    installed()(d, &event);
}

class XErrorChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(xerrorchain::inChain()) << "a test before this one left the handler in a chain";
        XSetErrorHandler(hostHandler);
        hostSaw.clear();
        thirdSaw.clear();
        synced.clear();
        installedAtSync = nullptr;
    }
    void TearDown() override { EXPECT_FALSE(xerrorchain::inChain()); }
};

TEST_F(XErrorChain, TakesItsOwnConnectionsErrorsAndPassesEveryOtherToTheHandlerItFound)
{
    xerrorchain::hold(own, XSetErrorHandler, sync);
    EXPECT_EQ(installed(), &xerrorchain::handle);
    const int takenBefore = xerrorchain::takenCount();
    errorOn(own);
    errorOn(other);
    errorOn(own);
    EXPECT_EQ(xerrorchain::takenCount(), takenBefore + 2);
    EXPECT_EQ(hostSaw, std::vector<Display*> { other });

    // Let go: its connection is synchronised with the handler still installed (errors of
    // requests under way come to it), then the host's handler is back.
    xerrorchain::letGo(own);
    EXPECT_EQ(synced, std::vector<Display*> { own });
    EXPECT_EQ(installedAtSync, &xerrorchain::handle);
    EXPECT_EQ(installed(), &hostHandler);
    errorOn(own);
    EXPECT_EQ(hostSaw, (std::vector<Display*> { other, own }));
}

TEST_F(XErrorChain, TheLastOfSeveralHoldsPutsTheHostsHandlerBackAndAClosedConnectionIsNotSynchronised)
{
    xerrorchain::hold(own, XSetErrorHandler, sync);
    xerrorchain::hold(own, XSetErrorHandler, sync);
    xerrorchain::letGo(own);
    EXPECT_EQ(installed(), &xerrorchain::handle);
    EXPECT_TRUE(synced.empty());
    errorOn(own);
    EXPECT_TRUE(hostSaw.empty());
    // JUCE closed its connection before the last instance went: nothing is sent on it.
    xerrorchain::letGo(nullptr);
    EXPECT_TRUE(synced.empty());
    EXPECT_EQ(installed(), &hostHandler);
    // One let-go too many changes nothing.
    xerrorchain::letGo(own);
    EXPECT_EQ(installed(), &hostHandler);
}

TEST_F(XErrorChain, AHandlerInstalledOverOursStaysAndOursPassesEverythingOnFromBehindIt)
{
    xerrorchain::hold(own, XSetErrorHandler, sync);
    beforeThird = XSetErrorHandler(thirdHandler);
    ASSERT_EQ(beforeThird, &xerrorchain::handle);

    // The last instance goes: the third handler is not undone; ours, behind it, now passes
    // its own connection's errors on as well.
    xerrorchain::letGo(own);
    EXPECT_EQ(installed(), &thirdHandler);
    EXPECT_TRUE(xerrorchain::inChain());
    errorOn(other);
    errorOn(own);
    EXPECT_EQ(thirdSaw, (std::vector<Display*> { other, own }));
    EXPECT_EQ(hostSaw, (std::vector<Display*> { other, own }));

    // A new instance while ours is still behind the third: ours is not installed again
    // (the third passes on to it: that would make a loop), and takes its connection's
    // errors again from there.
    const int takenBefore = xerrorchain::takenCount();
    xerrorchain::hold(own, XSetErrorHandler, sync);
    EXPECT_EQ(installed(), &thirdHandler);
    errorOn(own);
    errorOn(other);
    EXPECT_EQ(xerrorchain::takenCount(), takenBefore + 1);
    EXPECT_EQ(hostSaw, (std::vector<Display*> { other, own, other }));
    xerrorchain::letGo(own);
    EXPECT_EQ(installed(), &thirdHandler);

    // The third handler goes the way it came (its previous one back: ours); then ours, at
    // its next let-go, puts the host's back and leaves the chain.
    XSetErrorHandler(beforeThird);
    EXPECT_EQ(installed(), &xerrorchain::handle);
    errorOn(other);
    EXPECT_EQ(hostSaw.back(), other);
    xerrorchain::hold(own, XSetErrorHandler, sync);
    xerrorchain::letGo(own);
    EXPECT_EQ(installed(), &hostHandler);
}

TEST_F(XErrorChain, AHandlerInstalledBeforeOursIsTheOneItFindsAndPutsBack)
{
    beforeThird = XSetErrorHandler(thirdHandler);
    xerrorchain::hold(own, XSetErrorHandler, sync);
    errorOn(other);
    errorOn(own);
    EXPECT_EQ(thirdSaw, std::vector<Display*> { other });
    xerrorchain::letGo(own);
    EXPECT_EQ(installed(), &thirdHandler);
    XSetErrorHandler(beforeThird);
    EXPECT_EQ(installed(), &hostHandler);
}
} // namespace
