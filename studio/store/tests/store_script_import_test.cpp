/*
 * Checks the two store calls that replace a project's whole script: importing a text or subtitle
 * file, and splitting speaker lines into segments. A test builds a workspace, opens a store on it
 * through the fixture, runs the call and compares the segments, the alert, the notice and the
 * workspace. Refusals are shown by comparing whole workspaces from before and after the call. The
 * later tests run both calls through one table, so the rules on takes, active jobs, a missing
 * selection and a read-only store hold for both alike.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "editing_fixture.h"

namespace {

class StoreScriptImportTest : public EditingFixture {
protected:
    // P selected with the given segment texts, and Q.
    Workspace scripted(const QStringList& texts) const {
        // Needs at least one text, as the last segment is taken for the selection. With two texts
        // the selection starts on the second, so a test that expects the first one afterwards sees
        // a real change.
        Workspace w;
        w.projects = {projectWith("P", int(texts.size())), projectWith("Q", 1)};
        for (qsizetype i = 0; i < texts.size(); ++i) w.projects[0].segments[i].text = texts[i];
        w.selectedProject = w.projects[0].id;
        w.selectedSegment = w.projects[0].segments.back().id;
        return w;
    }
    // Opened without text mode, so line ends and invalid UTF-8 reach the importer byte for byte.
    // The file is closed when this function returns, before the caller can hand the path on.
    QString file(const QString& name, const QByteArray& bytes) const {
        QFile out(path(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        return path(name);
    }
    // Each segment as "name: text".
    static QStringList script(const StudioStore& store) {
        // Needs a selected project, as the pointer from project() is used unchecked.
        QStringList lines;
        for (const Segment& s : store.project()->segments) lines.append(s.name + ": " + s.text);
        return lines;
    }
};

// Two cues, the second with two lines of text. The same bytes are imported under two extensions:
// as subtitles they lose numbers and times and the lines join to "Second cue", as plain text they
// stay whole.
const QByteArray cues =
    "1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond\ncue\n";

TEST_F(StoreScriptImportTest, AFileBecomesNumberedPartsBySubtitleCuesOrParagraphs) {
    // Seventy paragraphs become seventy parts: the limit of 50 that stops adding and copying
    // segments does not bind an import.
    QByteArray seventy;
    QStringList seventyParts;
    for (int i = 1; i <= 70; ++i) {
        seventy += "Paragraph " + QByteArray::number(i) + ".\n\n";
        seventyParts.append(QStringLiteral("Part %1: Paragraph %1.").arg(i));
    }
    struct Case {
        QString name;
        QByteArray bytes;
        QStringList expected;
    };
    // The capital extension is still taken as subtitles. Text splits at blank lines and keeps
    // single line breaks inside a part, but the file called "lines" has no blank line, so each
    // line becomes a part, without its carriage return.
    const Case cases[] = {
        {"cues.SRT", cues, {"Part 1: Hello there", "Part 2: Second cue"}},
        {"cues.txt",
         cues,
         {"Part 1: 1\n00:00:01,000 --> 00:00:02,000\nHello there",
          "Part 2: 2\n00:00:03,000 --> 00:00:04,000\nSecond\ncue"}},
        {"lines", "One.\r\nTwo.\n", {"Part 1: One.", "Part 2: Two."}},
        {"seventy.md", seventy, seventyParts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto store = storeOn(scripted({"old"}));

        store->importDocument(file(c.name, c.bytes));

        EXPECT_EQ(script(*store), c.expected);
        EXPECT_EQ(store->workspace().selectedSegment, store->project()->segments[0].id);
        // Replacing the script leaves the modification time the project was built with, unlike
        // adding or deleting a segment, which sets the fake clock's time.
        EXPECT_EQ(store->project()->modified, earlier());
        EXPECT_EQ(store->notice(), QStringLiteral("Imported %1 segments from %2.").arg(c.expected.size()).arg(c.name));
        EXPECT_EQ(store->alert(), std::nullopt);
        // An edit can return while the store is still saving, so the stored workspace is compared
        // after the saves have ended.
        waitForSaves();
        EXPECT_FALSE(store->saving());
        EXPECT_EQ(storedWorkspace(), store->workspace());
    }
}

TEST_F(StoreScriptImportTest, AnUnreadableFileOrOneWithoutTextLeavesTheScriptAndSaysWhy) {
    const QString notUtf8 =
        QStringLiteral("The file is not UTF-8 text. Save it with UTF-8 encoding and import it again.");
    struct Case {
        QString name;
        std::optional<QByteArray> bytes;  // none: no such file
        QString reason;
    };
    // Cues with times but no words count as no text, like a file of blank space. In the two
    // encoding cases E9 is not followed by the bytes it calls for, and C3 opens a two-byte
    // character that the file ends before; both are refused rather than read with replaced
    // characters.
    const Case cases[] = {
        {"empty.srt", "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\n",
         "No readable text found in this file."},
        {"blank.txt", " \n\n\t\n", "No readable text found in this file."},
        {"latin1.txt", "caf\xE9 au lait", notUtf8},
        {"cut-short.txt", "caf\xC3", notUtf8},
        {"missing.txt", std::nullopt, "Could not open " + path("missing.txt") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto store = storeOn(scripted({"old"}));
        const Workspace before = store->workspace();
        const QByteArray bytes = workspaceBytes();

        // A case without bytes passes a path at which nothing was written, so opening it fails.
        store->importDocument(c.bytes ? file(c.name, *c.bytes) : path(c.name));

        EXPECT_EQ(store->alert(), "Could not import file: " + c.reason);
        EXPECT_EQ(store->notice(), std::nullopt);
        EXPECT_EQ(store->workspace(), before);
        EXPECT_EQ(workspaceBytes(), bytes);
    }
}

TEST_F(StoreScriptImportTest, SpeakerLinesBecomeSegmentsNamedByTheirSpeakers) {
    struct Case {
        const char* name;
        QStringList texts;
        QStringList expected;  // empty: refused
    };
    // Lines are counted over all segments together: one line in each of two segments is enough.
    // The count is of lines, not speakers, so Bob twice gives two segments, while a single line is
    // refused. Brackets around a speaker do not become part of the name.
    const Case cases[] = {
        {"two lines in two segments", {"[Speaker 1]: Hello", "Alice: Hi"}, {"Speaker 1: Hello", "Alice: Hi"}},
        {"one speaker twice", {"Bob: One\nBob: Two"}, {"Bob: One", "Bob: Two"}},
        {"one line", {"Alice: Hi", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = storeOn(scripted(c.texts));
        const Workspace before = store->workspace();

        store->parseDialogueIntoSegments();

        if (c.expected.isEmpty()) {
            EXPECT_EQ(store->alert(), QStringLiteral("No multi-speaker dialogue lines detected. Format lines like "
                                                     "[Speaker 1]: Hello or Alice: Hi."));
            EXPECT_EQ(store->workspace(), before);
            continue;
        }
        EXPECT_EQ(script(*store), c.expected);
        EXPECT_EQ(store->workspace().selectedSegment, store->project()->segments[0].id);
        EXPECT_EQ(store->project()->modified, earlier());
        EXPECT_EQ(store->notice(), QStringLiteral("Split script into %1 dialogue segments.").arg(c.expected.size()));
        EXPECT_EQ(storedWorkspace(), store->workspace());
    }
}

using ScriptOperation = std::function<void(StudioStore&)>;

// The notice is the one for a script without takes; the test on takes appends its own sentence.
struct NamedOperation {
    const char* name;
    ScriptOperation run;
    QString notice;
};

// Both operations replace every segment of the project.
std::vector<NamedOperation> replacements(const QString& document) {
    // The document path is captured by value, so the operation stays usable after the argument is
    // gone. The import reads the file and the dialogue split reads the segment texts, yet both
    // give two segments: the file has no blank line and so falls into its two lines.
    return {
        {"import", [=](StudioStore& s) { s.importDocument(document); }, "Imported 2 segments from script.txt."},
        {"dialogue", [](StudioStore& s) { s.parseDialogueIntoSegments(); }, "Split script into 2 dialogue segments."}};
}

TEST_F(StoreScriptImportTest, TakesOfTheReplacedScriptLeaveTheProjectAndTheNoticeCountsThemButTheirFilesStay) {
    const QString document = file("script.txt", "A: one\nB: two\n");
    for (const NamedOperation& operation : replacements(document)) {
        SCOPED_TRACE(operation.name);
        Workspace w = scripted({"A: one", "B: two"});
        // Two takes here and one in the second segment make the 3 of the notice. The take in
        // project Q is not counted and must stay where it is.
        w.projects[0].segments[0].takes = {takeWithFile(), takeWithFile()};
        w.projects[0].segments[0].selectedTakeID = w.projects[0].segments[0].takes[1].id;
        w.projects[0].segments[1].takes = {takeWithFile()};
        w.projects[1].segments[0].takes = {takeWithFile()};
        const auto store = storeOn(w);

        operation.run(*store);

        EXPECT_EQ(store->notice(),
                  operation.notice + " 3 earlier take(s) left the project; their files stay in the library.");
        for (const Segment& segment : store->project()->segments) EXPECT_TRUE(segment.takes.empty());
        EXPECT_EQ(store->workspace().projects[1], w.projects[1]);
        // Goes through the workspace as it was built, because the store no longer lists these
        // takes. Their files must still be in place and not in the trash, unlike those of a
        // deleted segment.
        for (const Segment& segment : w.projects[0].segments) {
            for (const AudioTake& take : segment.takes) EXPECT_TRUE(QFile::exists(fileOf(take)));
        }
        EXPECT_TRUE(trashed().empty());
        EXPECT_EQ(storedWorkspace(), store->workspace());
    }
}

TEST_F(StoreScriptImportTest, AnActiveJobOfTheProjectHoldsItsScriptButOneOfAnotherProjectDoesNot) {
    const QString document = file("script.txt", "A: one\nB: two\n");
    struct Case {
        const char* name;
        JobStatus status;
        bool ofThisProject;
        bool refused;
    };
    // Queued and running jobs of the same project block both operations. A completed one does not,
    // and neither does a queued job of project Q.
    const Case cases[] = {
        {"a queued job", JobStatus::queued, true, true},
        {"a running job", JobStatus::running, true, true},
        {"a finished job", JobStatus::completed, true, false},
        {"another project's queued job", JobStatus::queued, false, false},
    };
    for (const NamedOperation& operation : replacements(document)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(operation.name) + ", " + c.name);
            const Workspace w = scripted({"A: one", "B: two"});
            const auto store = storeOn(w);
            // Jobs active at the start would be marked interrupted.
            const VoiceProject& owner = w.projects[c.ofThisProject ? 0 : 1];
            // Inside the lambda w is the store's workspace and hides the outer one, to which owner
            // still refers. The ids match, as the store was opened on that workspace.
            store->editWorkspace([&](Workspace& w) {
                w.jobs = {VoiceJob{.projectID = owner.id, .segmentID = owner.segments[0].id, .status = c.status}};
            });
            const Workspace before = store->workspace();

            operation.run(*store);

            if (c.refused) {
                EXPECT_EQ(store->alert(), QStringLiteral("Finish or cancel pending generation jobs for this project "
                                                         "before replacing its script."));
                EXPECT_EQ(store->workspace(), before);
            } else {
                EXPECT_EQ(store->alert(), std::nullopt);
                EXPECT_EQ(store->notice(), operation.notice);
            }
        }
    }
}

TEST_F(StoreScriptImportTest, WithoutASelectedProjectOrOnAReadOnlyStoreNothingHappens) {
    const QString document = file("script.txt", "A: one\nB: two\n");
    for (const NamedOperation& operation : replacements(document)) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(operation.name) + (readOnly ? ", read-only" : ", nothing selected"));
            Workspace w = scripted({"A: one", "B: two"});
            const auto store = storeOn(w, readOnly);
            // Deselected after the start, because a store that starts without a selected project
            // picks the first one.
            if (!readOnly) store->editWorkspace([](Workspace& w) { w.selectedProject.reset(); });
            // A read-only store starts with an alert. It is dismissed so that an alert found below
            // could come from the operation alone.
            store->dismissAlert();
            const Workspace before = store->workspace();
            const QByteArray bytes = workspaceBytes();

            operation.run(*store);

            EXPECT_EQ(store->workspace(), before);
            EXPECT_EQ(workspaceBytes(), bytes);
            EXPECT_EQ(store->alert(), std::nullopt);
            EXPECT_EQ(store->notice(), std::nullopt);
        }
    }
}

}  // namespace
