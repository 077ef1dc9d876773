// The update checker's state: one of eight cases, some with the figures they show.
#pragma once

#include <QString>
#include <variant>

#include "store/app_update_info.h"

struct UpdateStatus {
    struct UpdateAvailable {
        AppUpdateInfo info{};
        bool operator==(const UpdateAvailable&) const = default;
    };
    struct Downloading {
        double progress = 0;  // 0...1
        qint64 bytesWritten = 0;
        qint64 totalBytes = 0;  // negative when the server does not say
        double speedMBps = 0;   // mebibytes per second
        // The speed moves with every report; it does not make two statuses differ.
        bool operator==(const Downloading& other) const {
            return progress == other.progress && bytesWritten == other.bytesWritten && totalBytes == other.totalBytes;
        }
    };
    struct Downloaded {
        QString fileURL{};  // path of the verified archive
        AppUpdateInfo info{};
        bool operator==(const Downloaded&) const = default;
    };
    struct Failed {
        QString message{};  // shown unchanged
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct UpToDate {
        bool operator==(const UpToDate&) const = default;
    };
    struct Installing {
        bool operator==(const Installing&) const = default;
    };

    std::variant<UpdateAvailable, Downloading, Downloaded, Failed, Idle, Checking, UpToDate, Installing> state = Idle{};

    bool operator==(const UpdateStatus&) const = default;

    template <typename Case>
    bool is() const {
        return std::holds_alternative<Case>(state);
    }
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&state);
    }
};
