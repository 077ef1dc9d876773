#include "export_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <numbers>

#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The samples the decoder gives for the stream, after the container's skips at both ends.
std::int64_t decodedSamples(AVFormatContext* format, int stream) {
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
    std::int64_t samples = 0;
    if (avcodec_parameters_to_context(decoder, parameters) >= 0 && avcodec_open2(decoder, nullptr, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) samples += frame->nb_samples;
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    return samples;
}

}  // namespace

MediaProbe probe(const QString& path) {
    MediaProbe p;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return p;
    avformat_find_stream_info(format, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* c = format->streams[i]->codecpar;
        if (c->codec_type == AVMEDIA_TYPE_VIDEO && p.videoCodec.isEmpty()) {
            p.videoCodec = QString::fromLatin1(avcodec_get_name(c->codec_id));
            p.width = c->width;
            p.height = c->height;
        }
    }
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVCodecParameters* c = format->streams[audio]->codecpar;
        p.audioCodec = QString::fromLatin1(avcodec_get_name(c->codec_id));
        p.sampleRate = c->sample_rate;
        p.channels = c->ch_layout.nb_channels;
        if (p.sampleRate > 0) p.seconds = double(decodedSamples(format, audio)) / p.sampleRate;
    }
    avformat_close_input(&format);
    return p;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

std::shared_ptr<std::vector<bool>> watchExporting(StudioStore& store) {
    auto changes = std::make_shared<std::vector<bool>>();
    QObject::connect(&store, &StudioStore::exportingChanged,
                     [&store, changes] { changes->push_back(store.exporting()); });
    return changes;
}

ExportFixture::ExportFixture() { emptyOut(); }

AudioTake ExportFixture::toneTake(double seconds, const QString& text) const {
    AudioTake take{.created = *fakes.now, .duration = seconds, .text = text};
    take.path = QStringLiteral("Jobs/%1/take.wav").arg(take.id.toString(QUuid::WithoutBraces).toUpper());
    const QString file = library().url(take.path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    AudioBuffer tone{48000, {std::vector<float>(std::size_t(std::lround(seconds * 48000)))}};
    for (std::size_t i = 0; i < tone.frameLength(); ++i)
        tone.channels[0][i] = 0.4f * float(std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
    AudioFileWriter writer(file, AudioFiles::wavSettings());
    writer.write(tone);
    writer.commit();
    return take;
}

Workspace ExportFixture::story(const std::vector<std::pair<QString, std::optional<double>>>& segments) const {
    VoiceProject project{.name = QStringLiteral("Story"), .modified = earlier(), .pause = 0.25, .segments = {}};
    for (const auto& [name, seconds] : segments) {
        Segment segment{.name = name, .text = name + QStringLiteral(" text.")};
        if (seconds) {
            segment.takes = {toneTake(*seconds, segment.text)};
            segment.selectedTakeID = segment.takes.front().id;
        }
        project.segments.push_back(segment);
    }
    Workspace w;
    w.selectedProject = project.id;
    w.selectedSegment = project.segments.front().id;
    w.projects = {project};
    return w;
}

QString ExportFixture::out(const QString& name) const {
    return path(QStringLiteral("Out")) + (name.isEmpty() ? QString() : u'/' + name);
}

void ExportFixture::emptyOut() const {
    QDir(out()).removeRecursively();
    QDir().mkpath(out());
}
