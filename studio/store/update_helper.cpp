/*
 * Builds the bash script that replaces the installed tree and stores it where it can be run. The
 * script is a block of variable assignments made from the plan, followed by a fixed body that only
 * reads those variables. Once running, it waits for the studio's process to end, moves the older
 * backup aside, swaps the trees, clears the staging folder and starts the new studio. A variable
 * added to the body needs an assignment in script() as well.
 */
#include "store/update_helper.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <string>
#include <system_error>

#include "model/unique_fd.h"
#include "store/update_files.h"

namespace UpdateHelper {

namespace {

// Every path is quoted and follows "--"; every step of the swap is a rename in one folder, and nothing is deleted
// before the new tree is in place. The system call's number is this build's, for the machine the archive is for.
constexpr char body[] = R"SCRIPT(
PREVIOUS="$TARGET.previous"
NEW_TREE="$STAGING/fennimar-voice"
# The tree from two versions back waits here until the new tree is in place.
OLDER="$STAGING/previous"

log() {
    printf '%s\n' "$1" >>"$LOG"
}

# Swaps the two trees in one step (renameat2 with RENAME_EXCHANGE), so that the installed path never lies empty;
# fails where perl or the file system's support is missing.
exchange() {
    perl -e 'my ($call, $from, $to) = @ARGV; exit(syscall(0 + $call, -100, $from, -100, $to, 2) == 0 ? 0 : 1)' \
        -- "$RENAMEAT2" "$1" "$2" 2>/dev/null
}

# Puts back what the swap moved aside, so that a failed update leaves the installed trees as they were.
restore_older() {
    if [ -e "$OLDER" ] || [ -L "$OLDER" ]; then
        mv -T -- "$OLDER" "$PREVIOUS"
    fi
}

log "=== Fennimar Voice Updater Started at $(date) ==="
log "Waiting for process $STUDIO_PID to exit..."
rounds=0
while kill -0 "$STUDIO_PID" 2>/dev/null; do
    if [ "$rounds" -ge "$WAIT_ROUNDS" ]; then
        log "Fennimar Voice is still running; update not applied."
        exit 1
    fi
    sleep 0.2
    rounds=$((rounds + 1))
done

log "Replacing $TARGET with the new version..."
if [ -e "$PREVIOUS" ] || [ -L "$PREVIOUS" ]; then
    if ! mv -T -- "$PREVIOUS" "$OLDER"; then
        log "Could not move $PREVIOUS aside; update not applied."
        exit 1
    fi
fi
KEEP_STAGING=0
if exchange "$NEW_TREE" "$TARGET"; then
    # The installed tree now lies where the new one was.
    if ! mv -T -- "$NEW_TREE" "$PREVIOUS"; then
        log "The previous version stays in $NEW_TREE."
        KEEP_STAGING=1
    fi
else
    # Two renames, back to back: only between them is the installed path empty.
    if ! mv -T -- "$TARGET" "$PREVIOUS"; then
        restore_older
        log "Could not move $TARGET aside; update not applied."
        exit 1
    fi
    if ! mv -T -- "$NEW_TREE" "$TARGET"; then
        mv -T -- "$PREVIOUS" "$TARGET"
        restore_older
        log "Could not move the new version into place; $TARGET was restored."
        exit 1
    fi
fi

[ "$KEEP_STAGING" = 1 ] || rm -rf -- "$STAGING"
log "Relaunching updated Fennimar Voice..."
setsid -f -- "$TARGET/bin/fennimar-voice" >>"$LOG" 2>&1 </dev/null
exit 0
)SCRIPT";

// Must equal the body's "sleep 0.2", or the number of rounds no longer adds up to the plan's wait
// limit.
constexpr std::chrono::milliseconds round{200};

// Takes the reason from errno as it stands when called.
[[noreturn]] void fail(const char* action, const QByteArray& path) {
    throw std::system_error(errno, std::generic_category(), action + (" " + path.toStdString()));
}

// Only the value is quoted, so the name must be a plain shell identifier.
QByteArray assignment(const char* name, const QString& value) {
    return QByteArray(name) + '=' + shellQuoted(value) + '\n';
}

}  // namespace

QByteArray shellQuoted(const QString& value) {
    // The inner quote closes the literal, adds an escaped quote and opens the literal again: it's
    // becomes 'it'\''s'. The value is encoded as a file name first, so the shell sees the same
    // bytes as the file system.
    return '\'' + QFile::encodeName(value).replace("'", R"('\'')") + '\'';
}

QByteArray script(const Plan& plan) {
    // Rounds up, so the helper never waits for fewer rounds than the limit asks: 60000 ms gives
    // 60199 / 200 = 300 rounds, 60001 ms gives 301. A limit of 0 gives 0 rounds, and the helper
    // gives up at once if the studio still runs.
    const qint64 rounds = (plan.waitLimit + round - std::chrono::milliseconds(1)) / round;
    // The assignments come before the body because its first lines already use TARGET and STAGING,
    // and "set -u" ends the script at an unset variable.
    return "#!/bin/bash\nset -u\n" + assignment("STUDIO_PID", QString::number(plan.studioPid)) +
           assignment("TARGET", plan.installRoot) + assignment("STAGING", plan.staging) +
           assignment("LOG", plan.log) + assignment("WAIT_ROUNDS", QString::number(rounds)) +
           assignment("RENAMEAT2", QString::number(SYS_renameat2)) + body;
}

QString write(const QString& updatesFolder, const Plan& plan) {
    QByteArray folder = QFile::encodeName(updatesFolder + u'/' + UpdateFiles::helperPrefix.toString() + "XXXXXX");
    // mkdtemp replaces the six X in the buffer itself, so from here on folder holds the real name.
    if (!::mkdtemp(folder.data())) fail("Could not create", folder);
    const QByteArray path = folder + "/install-update.sh";
    const UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
    const QByteArray text = script(plan);
    // The umask can take bits from the mode given to open; fchmod sets exactly 0700, which keeps
    // the script executable for the user.
    if (fd.get() < 0 || ::fchmod(fd.get(), 0700) != 0) fail("Could not create", path);
    if (::write(fd.get(), text.constData(), size_t(text.size())) != text.size()) fail("Could not write", path);
    return QFile::decodeName(path);
}

}  // namespace UpdateHelper
