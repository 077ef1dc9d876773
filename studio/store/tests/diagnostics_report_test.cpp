/*
 * Exports the diagnostics report through a store and reads the JSON back from disk, covering its
 * counts, its last ten jobs, the removal of script text from log tails and the failure to write.
 * The fixture builds a workspace and job logs first, then a store is made on them, and the export
 * is parsed both as raw text, for the key order, and as an object. The log tail rules are then
 * tested alone on small files, without a store.
 */
#include "store/diagnostics_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include "model/json_codec.h"
#include "store_fixture.h"

namespace {

// Every line ends in a break, so splitting the result gives one piece more than count, the last of
// them empty.
QString numberedLines(int count) {
    QString text;
    for (int i = 1; i <= count; ++i) text += QStringLiteral("line %1\n").arg(i);
    return text;
}

class DiagnosticsReportTest : public StoreFixture {
protected:
    // Jobs 1 to count, finished in turn as completed, failed, cancelled and interrupted.
    static Workspace workspaceWithJobs(int count) {
        Workspace workspace;
        workspace.completedOnboarding = true;
        for (int i = 1; i <= count; ++i) {
            VoiceJob job{.projectID = QUuid::createUuid(), .segmentID = QUuid::createUuid()};
            // The first two statuses are passed over. Job 25 takes index 2 + 25 % 4 = 3 and
            // quality index 25 % 3 = 1, which the first test expects as "failed" and "Balanced",
            // and being odd it has cpu false.
            job.status = JobStatusInfo::allCases[2 + i % 4];
            job.quality = QualityInfo::allCases[i % 3];
            job.cpu = i % 2 == 0;
            job.message = QStringLiteral("Job %1").arg(i);
            job.completedParts = i;
            job.totalParts = i + 1;
            workspace.jobs.push_back(job);
        }
        return workspace;
    }

    void writeLog(const VoiceJob& job, const QByteArray& bytes) const {
        const QString file = library().url(job.log());
        // QFile does not create missing folders, so the job's folder has to exist before the log
        // is opened.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // The report as written, and its top-level keys in the order of the file.
    QJsonObject exportReport(StudioStore& store, QStringList* keyOrder = nullptr) const {
        store.exportDiagnostics(path("report.json"));
        QFile file(path("report.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (keyOrder) {
            // QJsonObject sorts its keys, so the order in the file can only be seen in the raw
            // text. Exactly four spaces before the quote select the top level; keys inside a job
            // are indented further and do not match.
            static const QRegularExpression topKey(QStringLiteral("^    \"(\\w+)\":"),
                                                   QRegularExpression::MultilineOption);
            for (const auto& match : topKey.globalMatch(QString::fromUtf8(bytes))) *keyOrder << match.captured(1);
        }
        return QJsonDocument::fromJson(bytes).object();
    }
};

TEST_F(DiagnosticsReportTest, TwentyFiveJobsGiveTheLastTenWithTheirLogTails) {
    Workspace workspace = workspaceWithJobs(25);
    workspace.projects = {VoiceProject(), VoiceProject()};
    // The front() call relies on a default project having a segment. Two takes here and one in the
    // second project's added segment make the takesCount of 3, so the count has to go across
    // projects and segments.
    workspace.projects[0].segments.front().takes = {AudioTake(), AudioTake()};
    workspace.projects[1].segments.push_back(Segment{.takes = {AudioTake()}});
    workspace.voices = {VoiceProfile()};
    writeWorkspace(workspace);
    const std::vector<VoiceJob>& jobs = workspace.jobs;
    // Logs go to jobs 25, 23 and 22, which the report shows at positions 9, 7 and 6. Job 24 gets
    // none, so position 8 shows what a missing log gives.
    writeLog(jobs[24], numberedLines(100).toUtf8());
    writeLog(jobs[22],
             "tonewright\n  Text:     \"(calm)My secret script.\"\n  Prompt text: \"My own words.\"\nWAV saved\n");
    // These are the first two bytes of a three-byte UTF-8 sequence. The readable "half" before
    // them is not kept either: the whole tail comes out empty.
    writeLog(jobs[21], "half\xE2\x80");
    *fakes.now = QDateTime::fromMSecsSinceEpoch(1740821400789, Qt::UTC).toOffsetFromUtc(7200);

    const auto store = makeStore();
    QStringList keyOrder;
    const QJsonObject report = exportReport(*store, &keyOrder);

    EXPECT_EQ(store->notice(), "Diagnostics report saved (no audio or personal scripts included).");
    EXPECT_EQ(store->alert(), std::nullopt);
    EXPECT_EQ(keyOrder,
              (QStringList{"appVersion", "engineMessage", "engineReady", "memoryGB", "osVersion", "projectsCount",
                           "recentJobs", "secondsPerCharacter", "takesCount", "timestamp", "voicesCount"}));
    EXPECT_EQ(report["appVersion"], "1.1.0");
    EXPECT_EQ(report["osVersion"], "Test Linux 1, Linux 6.1.0");
    EXPECT_EQ(report["memoryGB"], 16);
    EXPECT_EQ(report["engineReady"], false);
    EXPECT_EQ(report["engineMessage"], "Verifying the bundled voice engine and models\u2026");
    EXPECT_EQ(report["projectsCount"], 2);
    EXPECT_EQ(report["voicesCount"], 1);
    EXPECT_EQ(report["takesCount"], 3);
    // An estimate that was never set is written as null; its key stays in the report, as the key
    // order above also shows.
    EXPECT_EQ(report["secondsPerCharacter"], QJsonValue(QJsonValue::Null));
    // The fake clock stands at 11:30:00.789 with an offset of two hours, so the report has to
    // convert to UTC and drop the milliseconds.
    EXPECT_EQ(report["timestamp"], "2025-03-01T09:30:00Z");

    const QJsonArray recent = report["recentJobs"].toArray();
    ASSERT_EQ(recent.size(), 10);
    // Jobs 16 to 25 stand at indexes 15 to 24 of the workspace, and the report keeps their order,
    // oldest first.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(recent[i]["id"], JsonForm::uuidString(jobs[size_t(15 + i)].id)) << "job " << 16 + i;
        EXPECT_EQ(recent[i].toObject().keys(), (QStringList{"completedParts", "cpu", "id", "logTail", "message",
                                                            "quality", "status", "totalParts"}));
    }
    EXPECT_EQ(recent[9].toObject(), (QJsonObject{{"id", JsonForm::uuidString(jobs[24].id)},
                                                 {"status", "failed"},
                                                 {"quality", "Balanced"},
                                                 {"cpu", false},
                                                 {"message", "Job 25"},
                                                 {"completedParts", 25},
                                                 {"totalParts", 26},
                                                 {"logTail", numberedLines(100).section(u'\n', 71)}}));
    // Thirty pieces are joined by 29 breaks.
    EXPECT_EQ(recent[9]["logTail"].toString().count(u'\n'), 29);
    EXPECT_EQ(recent[8]["logTail"], "") << "no log";
    EXPECT_EQ(recent[7]["logTail"], "tonewright\n  Text:     \"[removed]\"\n  Prompt text: \"[removed]\"\nWAV saved\n");
    EXPECT_EQ(recent[6]["logTail"], "") << "not UTF-8";
}

TEST_F(DiagnosticsReportTest, FewJobsAllAppearWithTheEstimateAndTheInstalledVersion) {
    Workspace workspace = workspaceWithJobs(3);
    workspace.secondsPerCharacter = 0.065;
    writeWorkspace(workspace);
    // With this file in the resources folder the report shows its version, 2.4.1, where the test
    // above, which writes no such file, gets 1.1.0.
    QFile info(resources() + QStringLiteral("/Info.json"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"CFBundleShortVersionString": "2.4.1", "CFBundleVersion": "12"})");
    info.close();

    const auto store = makeStore();
    const QJsonObject report = exportReport(*store);
    EXPECT_EQ(report["appVersion"], "2.4.1");
    EXPECT_EQ(report["secondsPerCharacter"], 0.065);
    const QJsonArray recent = report["recentJobs"].toArray();
    ASSERT_EQ(recent.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(recent[i]["message"], QStringLiteral("Job %1").arg(i + 1));
}

TEST_F(DiagnosticsReportTest, AnUnwritableDestinationAlertsAndLeavesNoFile) {
    struct Case {
        const char* name;
        QString destination;
        QString reason;
    };
    // The folder is named like a report file, so putting a file in its place must fail. Creating
    // it also creates Reports, while Reports/missing stays absent for the second case.
    QDir().mkpath(path("Reports/taken.json"));
    const Case cases[] = {
        {"a folder stands there", path("Reports/taken.json"),
         "Could not replace " + path("Reports/taken.json") + ": Is a directory"},
        {"missing folder", path("Reports/missing/report.json"),
         "Could not create a temporary file for " + path("Reports/missing/report.json") +
             ": No such file or directory"},
    };
    const auto store = makeStore();
    for (const Case& c : cases) {
        store->exportDiagnostics(c.destination);
        EXPECT_EQ(store->alert(), "Could not save diagnostics: " + c.reason) << c.name;
        // Hidden entries are listed too, so a temporary file left behind by the failed export
        // would show up beside the folder.
        EXPECT_EQ(QDir(path("Reports")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"taken.json"})
            << c.name;
    }
    EXPECT_EQ(store->notice(), std::nullopt);
}

TEST(DiagnosticsLogTailTest, SplitsAtEveryLineBreakAfterRemovingTheScript) {
    struct Case {
        const char* name;
        QByteArray log;
        QString tail;
    };
    // Forty-one pieces: every line and the empty piece inside its break.
    QByteArray twentyCrlf;
    for (int i = 1; i <= 20; ++i) twentyCrlf += QByteArray::number(i) + "\r\n";
    // The separator inside the echoed value shows why removal comes before splitting: split first,
    // the value would lie on two lines and "two" would no longer follow its label. A single
    // invalid byte empties the tail, even after a good line.
    const Case cases[] = {
        {"fewer pieces than kept", "only line", "only line"},
        {"carriage return and line feed leave an empty piece", "a\r\nb", "a\n\nb"},
        {"carriage return, vertical tab, form feed", "a\rb\vc\fd", "a\nb\nc\nd"},
        {"next line, line and paragraph separators", "a\u0085b\u2028c\u2029d", "a\nb\nc\nd"},
        {"thirty pieces counted, not lines", twentyCrlf,
         "\n7\n\n8\n\n9\n\n10\n\n11\n\n12\n\n13\n\n14\n\n15\n\n16\n\n17\n\n18\n\n19\n\n20\n\n"},
        {"a separator inside an echoed value", "  Text:     \"one\u2028two\"\nend\n",
         "  Text:     \"[removed]\"\nend\n"},
        {"empty file", "", ""},
        {"invalid byte", "ok\n\xFF\n", ""},
        {"sequence cut off at the end", "ok \xE2\x80", ""},
    };
    const QTemporaryDir folder;
    for (const Case& c : cases) {
        QFile file(folder.filePath("engine.log"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.log);
        // Closing writes out the buffered bytes; logTail opens the file by its name and would
        // otherwise miss them.
        file.close();
        EXPECT_EQ(DiagnosticsReport::logTail(file.fileName()), c.tail) << c.name;
    }
}

}  // namespace
