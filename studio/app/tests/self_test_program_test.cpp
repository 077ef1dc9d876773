/*
 * Runs the self-test through the built program, to cover what the in-process tests cannot: the
 * exit status and the split between output and error stream. One test expects a full pass, the
 * other a failure before any check.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "program_run.h"
#include "store_fixture.h"

namespace {

class SelfTestProgramTest : public StoreFixture {};

TEST_F(SelfTestProgramTest, TheLogicRunPassesHeadlessWithSeventyFourPassLinesAndAReport) {
    const ProgramRun run = ProgramRun::of({"--self-test", path("checks"), "--skip-assets"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.filter(QStringLiteral("PASS ")).size(), 74);
    EXPECT_EQ(run.out.last(), QStringLiteral("All 75 installation tests passed. ") + path("checks/verification.json"));
    EXPECT_TRUE(QFile::exists(path("checks/verification.json")));
}

TEST_F(SelfTestProgramTest, AFailureIsOneLineOnTheErrorStreamWithStatusOne) {
    // A plain file stands where the folder should be, so the run cannot create its library there.
    QFile file(path("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const ProgramRun run = ProgramRun::of({"--generate", "--self-test", path("file")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("Fennimar self-test failed: "))) << run.err.toStdString();
    // One newline, and that at the very end, means exactly one line.
    EXPECT_EQ(run.err.count(u'\n'), 1);
    EXPECT_TRUE(run.err.endsWith(u'\n'));
}

}  // namespace
