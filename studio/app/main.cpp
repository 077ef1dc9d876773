#include <QApplication>

#include "app/fennimar_voice_app.h"
#include "ui/kit/icon_theme.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    IconTheme::install();
    return FennimarVoiceApp().exec();
}
