/*
 * Holds the host's figures against loose bounds that suit differing machines, and asks for both
 * kinds of free-space answer: a number for a folder that exists and the system's error text for
 * one that does not.
 */
#include "store/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>

namespace {

TEST(SystemInfoTest, TheHostReportsItsMachineAndTheReasonForAnUnknownVolume) {
    const auto host = SystemInfo::host();
    EXPECT_GE(host->activeCores(), 1);
    EXPECT_LE(host->activeCores(), int(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GT(host->physicalMemory(), quint64(1) << 20);
    EXPECT_TRUE(host->osVersion().contains(", Linux ")) << host->osVersion().toStdString();

    QTemporaryDir folder;
    const auto free = host->freeSpace(folder.path());
    ASSERT_TRUE(std::holds_alternative<qint64>(free));
    EXPECT_GE(std::get<qint64>(free), 0);
    EXPECT_EQ(host->freeSpace(folder.path() + "/missing"), (std::variant<qint64, QString>("No such file or directory")));
}

}  // namespace
