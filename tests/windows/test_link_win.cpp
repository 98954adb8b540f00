// The Winsock socket layer: the connection-reset switch on every new socket, and how a
// datagram longer than the receive buffer is reported.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "link/link.h"
#include "link/server_link.h"
#include "windows/reset_report_seam.h"
#include "windows/win_udp.h"

namespace {

struct SwitchCall {
    SocketHandle socket;
    bool unbound;  // the call came before bind, while the socket has no local name
};
std::vector<SwitchCall> switchCalls;
bool switchAnswer = true;

bool recordingSwitch(SocketHandle socket) {
    sockaddr_in name{};
    int size = sizeof name;
    const bool unbound = getsockname(socket, reinterpret_cast<sockaddr*>(&name), &size) != 0;
    switchCalls.push_back({socket, unbound});
    if (!switchAnswer) WSASetLastError(WSAEOPNOTSUPP);
    return switchAnswer;
}

class ResetReports : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startSockets());
        switchCalls.clear();
        switchAnswer = true;
        original_ = replaceResetReportSwitch(recordingSwitch);
    }
    void TearDown() override { replaceResetReportSwitch(original_); }

    ResetReportSwitch original_ = nullptr;
};

TEST_F(ResetReports, AreTurnedOffOnEachNewSocketBeforeItIsBound) {
    SocketHandle first, second;
    ASSERT_TRUE(openUdpSocket(first));
    ASSERT_TRUE(openUdpSocket(second));
    ASSERT_EQ(switchCalls.size(), 2u);
    EXPECT_EQ(switchCalls[0].socket, first);
    EXPECT_EQ(switchCalls[1].socket, second);
    EXPECT_TRUE(switchCalls[0].unbound);
    EXPECT_TRUE(switchCalls[1].unbound);
    closesocket(first);
    closesocket(second);
}

TEST_F(ResetReports, TheSystemAcceptsTheRealSwitchOnAUdpSocket) {
    SocketHandle socket;
    ASSERT_TRUE(openUdpSocket(socket));
    EXPECT_TRUE(original_(socket)) << "WSAIoctl error " << WSAGetLastError();
    closesocket(socket);
}

// A refused switch leaves a socket that the bot can use as it is: non-blocking mode,
// bind, a datagram out and a frame in. (The peer binds port 0 on 127.0.0.1: under wine
// a socket bound to any other loopback address sends from 127.0.0.1 all the same, and
// one bound to port 1979 takes that port on every address.)
TEST_F(ResetReports, ARefusedSwitchLeavesTheSocketUsable) {
    switchAnswer = false;
    WinUdpPeer server("127.0.0.1", 0);
    ASSERT_TRUE(server.ok());
    sockaddr_in serverName{};
    int nameSize = sizeof serverName;
    ASSERT_EQ(getsockname(server.handle(), reinterpret_cast<sockaddr*>(&serverName), &nameSize), 0);

    SocketHandle socket;
    ASSERT_TRUE(openUdpSocket(socket));
    ASSERT_EQ(switchCalls.size(), 1u);
    ASSERT_TRUE(setNonBlocking(socket));
    ASSERT_TRUE(bindAnyPort(socket));
    const ServerLink link{socket, loopback("127.0.0.1")};

    KeyDatagram keys = makeKeyDatagram();
    keys.ping = 1;
    ASSERT_EQ(sendDatagram(socket, &keys, KEY_DATAGRAM_BYTES, link.serverAddress, ntohs(serverName.sin_port)),
              KEY_DATAGRAM_BYTES);
    uint8_t received[16] = {};
    sockaddr_in bot{};
    ASSERT_EQ(server.receive(received, sizeof received, 5000, &bot), KEY_DATAGRAM_BYTES);
    EXPECT_EQ(std::memcmp(received, "qzmame\x40\x01", 8), 0);

    FrameDatagram sent{};
    sent.vectorRam[0] = 0xE2;
    sent.frameNo = 7;
    sent.pingEcho = 1;
    ASSERT_EQ(server.sendTo(&sent, FRAME_DATAGRAM_BYTES, bot), FRAME_DATAGRAM_BYTES);
    FrameDatagram frame{};
    receiveLatestFrame(link, frame);
    EXPECT_EQ(std::memcmp(&frame, &sent, FRAME_DATAGRAM_BYTES), 0);
    closesocket(socket);
}

// Receives on a bound non-blocking socket of the layer, the bot's side.
class OversizedDatagram : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startSockets());
        ASSERT_TRUE(openUdpSocket(socket_));
        ASSERT_TRUE(setNonBlocking(socket_));
        ASSERT_TRUE(bindAnyPort(socket_));
        sockaddr_in name{};
        int size = sizeof name;
        ASSERT_EQ(getsockname(socket_, reinterpret_cast<sockaddr*>(&name), &size), 0);
        port_ = ntohs(name.sin_port);
    }
    void TearDown() override { closesocket(socket_); }

    SocketHandle socket_ = 0;
    uint16_t port_ = 0;
};

TEST_F(OversizedDatagram, FailsWithMessageSizeAndStillNamesItsSource) {
    constexpr int CAPACITY = 2048;
    struct Case {
        int size;
        int expectedLength;  // -1: the receive fails
    };
    const Case cases[] = {{CAPACITY - 1, CAPACITY - 1}, {CAPACITY, CAPACITY}, {CAPACITY + 1, -1}, {4000, -1}};
    WinUdpPeer sender("127.0.0.1", 0);
    ASSERT_TRUE(sender.ok());
    static uint8_t payload[4000];
    static uint8_t buffer[CAPACITY];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(sender.sendTo(payload, c.size, loopback("127.0.0.1"), port_), c.size);
        waitReadable(socket_);
        uint32_t from = 0;
        clearSocketError();
        const int length = receiveDatagram(socket_, buffer, CAPACITY, from);
        EXPECT_EQ(length, c.expectedLength);
        if (c.expectedLength < 0) {
            EXPECT_EQ(lastSocketError(), WSAEMSGSIZE);
        }
        EXPECT_EQ(from, loopback("127.0.0.1"));
        // The datagram is gone either way: nothing is left to read.
        EXPECT_FALSE(pollReadable(socket_));
    }
}

}  // namespace
