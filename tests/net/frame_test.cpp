/*
 * Tests the "#body!" framing. SplitFrame cuts one body off the front of a buffer and returns the
 * rest. TReceiveBuffer keeps unfinished data across reads and passes each complete body to a sink.
 * TFrameCounter wraps a body with a one-digit counter. The fixture's Feed adds every delivered
 * body to bodies in order, so the tests can count and inspect them.
 */
#include "net/gate/frame.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantor::net;

TEST(SplitFrame, Cases)
{
    struct Case {
        const char *buffer;
        const char *body;
        const char *rest;
    } cases[] = {
        {"", "", ""},
        {"#abc!", "abc", ""},
        {"#a!xx!", "a", "xx!"},
        {"xx#abc!rest", "abc", "rest"}, // text before the first "#" is dropped
        {"#abc", "", "#abc"},           // incomplete: waits for more
        {"zz#abc", "", "#abc"},         // incomplete after junk: the junk goes
        {"no frame at all!", "", ""},   // no "#": discarded
        {"#", "", "#"},                 // too short to judge
        {"x", "", ""},
        {"#!", "", ""}, // empty body
        {"!#ab!", "ab", ""},
        {"#a#b!", "a#b", ""}, // the body runs to the first "!"
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.buffer);
        // When no frame is complete, Body is empty and Rest holds what must wait for more data.
        const TFrameSplit s = SplitFrame(QByteArray(c.buffer));
        EXPECT_EQ(s.Body, QByteArray(c.body));
        EXPECT_EQ(s.Rest, QByteArray(c.rest));
    }
}

class ReceiveBufferTest : public ::testing::Test {
protected:
    void Feed(const QByteArray &data)
    {
        buffer.Receive(data, [this](const QByteArray &b) { bodies.push_back(b); });
    }
    TReceiveBuffer buffer;
    std::vector<QByteArray> bodies;
};

TEST_F(ReceiveBufferTest, FrameAcrossTwoReads)
{
    Feed("#abc");
    EXPECT_TRUE(bodies.empty());
    // The unfinished frame stays pending, including its "#".
    EXPECT_EQ(buffer.Pending(), QByteArray("#abc"));
    Feed("def!");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], QByteArray("abcdef"));
    EXPECT_TRUE(buffer.Pending().isEmpty());
}

TEST_F(ReceiveBufferTest, JunkBeforeTheFrameIsDropped)
{
    const QByteArray header(44, 'W');
    Feed("zz#" + header + "!");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], header);

    // Data without "!" waits; once a frame completes, everything before its "#" goes.
    bodies.clear();
    Feed("garbage without end");
    // Data with no "!" delivers nothing and waits.
    EXPECT_TRUE(bodies.empty());
    Feed(" more#xy!");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], QByteArray("xy"));
}

TEST_F(ReceiveBufferTest, SecondTerminatorWithoutStartIsDiscarded)
{
    Feed("#a!xx!");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], QByteArray("a"));
    // The second "!" has no "#" before it, so it is dropped instead of being kept as pending data.
    EXPECT_TRUE(buffer.Pending().isEmpty());
}

TEST_F(ReceiveBufferTest, SeveralFramesInOneRead)
{
    // The first two frames are complete and are delivered; the third waits.
    Feed("#one!#two!#thr");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], QByteArray("two"));
    EXPECT_EQ(buffer.Pending(), QByteArray("#thr"));
}

TEST_F(ReceiveBufferTest, BoundedAgainstAPeerThatNeverEndsAFrame)
{
    // 10 MB without "!" in pieces: the buffer never holds more than its limit, and a proper frame
    // afterwards still gets through.
    const QByteArray chunk(1 << 20, 'A');
    Feed("#");
    for (int i = 0; i < 10; ++i) {
        Feed(chunk);
        // The ASSERT stops the test at the first read that leaves more than Limit bytes held.
        ASSERT_LE(buffer.Pending().size(), buffer.Limit());
    }
    EXPECT_TRUE(bodies.empty());
    // After the flood, a new "#" starts a frame that is delivered normally.
    Feed("#ok!");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], QByteArray("ok"));

    // Frames in one read larger than the limit are all delivered.
    bodies.clear();
    QByteArray many;
    for (int i = 0; i < 20000; ++i)
        many += "#frame" + QByteArray::number(i) + "!";
    // The read is larger than the limit, which shows that the limit bounds only what is held, not
    // what a single read can deliver.
    ASSERT_GT(many.size(), buffer.Limit());
    Feed(many);
    ASSERT_EQ(bodies.size(), 20000u);
    EXPECT_EQ(bodies.back(), QByteArray("frame19999"));
}

TEST_F(ReceiveBufferTest, SinkMayFeedMoreData)
{
    bool fed = false;
    // The sink calls Feed on the same buffer while Receive is running, so the buffer must accept
    // data fed back into it.
    buffer.Receive("#a!#b!", [&](const QByteArray &b) {
        bodies.push_back(b);
        if (!fed) {
            fed = true;
            Feed("#c!");
        }
    });
    // All three bodies arrive: the two from the first read and the one fed from inside the sink.
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0], QByteArray("a"));
    EXPECT_TRUE(buffer.Pending().isEmpty());
}

TEST(FrameCounter, RunsZeroToNineThenOneToNine)
{
    TFrameCounter counter;
    QByteArray seen;
    for (int i = 0; i < 20; ++i) {
        // Seven bytes: "#", one counter digit, the four-byte body and "!".
        const QByteArray f = counter.Frame("body");
        ASSERT_EQ(f.size(), 7);
        EXPECT_TRUE(f.startsWith('#') && f.endsWith("body!"));
        seen.append(f[1]);
    }
    // The digit 0 appears only on the first frame; after 9 the counter goes back to 1.
    EXPECT_EQ(seen, QByteArray("01234567891234567891"));
}
