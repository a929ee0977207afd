#include "platform/instance_socket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path fresh_socket_path() {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("quillon-socket-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
    return dir / "audio.halvane.quillon";
}

} // namespace

TEST(InstanceSocket, NoServerMeansNoInstance) {
    auto path = fresh_socket_path();
    EXPECT_EQ(platform::send_instance_message(path, "open"), platform::SendResult::NoInstance);
}

TEST(InstanceSocket, DeliversAMessageAndCutsALongOneAfterTheChunkThatPassesTheLimit) {
    auto path = fresh_socket_path();
    auto server = platform::InstanceServer::bind(path);
    ASSERT_TRUE(server) << server.error();
    struct Case {
        std::size_t size;
        std::size_t expected;
    };
    for (Case c : {Case{4, 4}, Case{8192, 8192}, Case{20000, 8192 + 4096}}) {
        std::string message(c.size, 'x');
        std::thread client(
            [&] { EXPECT_EQ(platform::send_instance_message(path, message), platform::SendResult::Sent); });
        auto received = server->receive();
        client.join();
        ASSERT_TRUE(received);
        EXPECT_EQ(received->size(), c.expected) << "message of " << c.size;
    }
}

TEST(InstanceSocket, ReplacesAStaleSocketButNotALiveOne) {
    auto path = fresh_socket_path();
    {
        // A socket file nobody listens on, as a crashed instance leaves it.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    auto server = platform::InstanceServer::bind(path);
    ASSERT_TRUE(server) << server.error();
    auto second = platform::InstanceServer::bind(path);
    EXPECT_FALSE(second);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The socket is made under a staging name and linked into place once it listens: nothing of that
    // is left beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        entries += entry.path().filename().native().starts_with(path.filename().native()) ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

TEST(InstanceSocket, TheNameAnswersFromTheMomentItExists) {
    auto path = fresh_socket_path();
    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    // A client that tries the name the moment it appears, as a second start does.
    std::thread client([&] {
        while (!done.load()) {
            if (std::filesystem::exists(path)) {
                if (platform::send_instance_message(path, "open") == platform::SendResult::NoInstance)
                    refused.fetch_add(1);
                return;
            }
        }
    });
    auto server = platform::InstanceServer::bind(path);
    ASSERT_TRUE(server) << server.error();
    done.store(true);
    client.join();
    EXPECT_EQ(refused.load(), 0);
}

namespace {

// A client that connects and then sends nothing; -1 when it could not connect.
int connect_idle(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(InstanceSocket, IdleClientsDoNotHoldUpTheNextMessage) {
    auto path = fresh_socket_path();
    auto server = platform::InstanceServer::bind(path);
    ASSERT_TRUE(server) << server.error();
    constexpr int IDLE = 20;
    std::mutex lock;
    std::vector<std::string> messages;
    std::thread serving([&] {
        for (int i = 0; i <= IDLE; ++i) {
            auto received = server->receive();
            ASSERT_TRUE(received);
            std::lock_guard guard(lock);
            messages.push_back(*received);
        }
    });
    auto count = [&] {
        std::lock_guard guard(lock);
        return messages.size();
    };
    // More idle clients than the backlog holds; each connects once the server has taken the last.
    std::vector<int> idle;
    for (int i = 0; i < IDLE; ++i) {
        int fd = -1;
        for (int attempt = 0; attempt < 200 && fd < 0; ++attempt)
            if ((fd = connect_idle(path)) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(fd, 0) << "idle client " << i;
        idle.push_back(fd);
    }
    EXPECT_EQ(platform::send_instance_message(path, "open"), platform::SendResult::Sent);
    // Well within the idle clients' deadline, the message is there, and it is the first.
    for (int i = 0; i < 300 && count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "open");
    }
    // The idle ones end as they close, each with its empty message.
    for (int fd : idle)
        ::close(fd);
    serving.join();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), ""), IDLE);
}

TEST(InstanceSocket, AMessageHasOneDeadlineForAllItsBytes) {
    auto path = fresh_socket_path();
    auto server = platform::InstanceServer::bind(path);
    ASSERT_TRUE(server) << server.error();
    // A byte every 200 ms, for longer than the deadline: no single read waits long, the whole does.
    constexpr int BYTES = 40;
    std::atomic<bool> stop{false};
    std::thread client([&] {
        int fd = connect_idle(path);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < BYTES && !stop.load(); ++i) {
            (void)::send(fd, "x", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ::close(fd);
    });
    auto received = server->receive();
    stop = true;
    client.join();
    ASSERT_TRUE(received);
    EXPECT_GT(received->size(), 0u);
    EXPECT_LT(received->size(), std::size_t(BYTES));
}
