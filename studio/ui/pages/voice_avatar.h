// The round initial of a voice profile: its name's first user-perceived character in capitals, so an emoji or a
// Burmese cluster stays whole; an empty name leaves the circle empty.
#pragma once

#include <QWidget>

class VoiceAvatar : public QWidget {
    Q_OBJECT

public:
    explicit VoiceAvatar(const QString& name, QWidget* parent = nullptr);

    static QString initial(const QString& name);
    const QString& text() const { return text_; }

    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
