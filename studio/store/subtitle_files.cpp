#include "store/subtitle_files.h"

#include "audio/destination_file.h"
#include "model/subtitle_generator.h"
#include "store/failure.h"

namespace {

std::optional<QString> written(const QString& path, const QString& text) {
    const auto failure = failureOf([&] {
        const QByteArray bytes = text.toUtf8();
        DestinationFile file(path);
        file.append(bytes.constData(), std::size_t(bytes.size()));
        file.commit();
    });
    if (failure) return std::nullopt;
    return path;
}

}  // namespace

SubtitleFiles SubtitleFiles::write(const QString& base, const std::vector<SubtitleCue>& cues) {
    return {written(base + QStringLiteral(".srt"), SubtitleGenerator::generateSRT(cues)),
            written(base + QStringLiteral(".vtt"), SubtitleGenerator::generateVTT(cues))};
}
