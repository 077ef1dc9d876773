/*
 * Tests the path from a language code and a key to the text shown. A code picks a table, the table
 * may answer the key, and otherwise the English text comes back, so most tests here compare a
 * result with the English one to tell a translation from a fallback. Fixed strings are added where
 * that comparison could not notice a wrong table.
 */
#include <gtest/gtest.h>

#include "l10n/l10n.h"
#include "l10n/tables.h"

using namespace Qt::Literals::StringLiterals;
using L10n::Key;

namespace {

// Goes through the same lookup as the tested calls, so an equal result means the fallback was
// taken, provided the translation itself differs from English.
QString english(Key key) { return L10n::tr(key, u"en"); }

Key keyAt(int position) { return static_cast<Key>(position); }

// One lookup and its expected outcome: translated true wants a text unlike the English one, false
// wants exactly the English one. A key whose translation reads the same as English cannot be used
// with true.
struct LookupCase {
    QString code;
    Key key;
    bool translated;
};

// Codes are compared as they stand, with no case folding, trimming or aliases: "my" has a table,
// but "MY" and "my " show English. The range rows sit on both sides of a table's end, such as
// Thai, which answers openLibraryFolder but not pronunciationDictionary. Thai also answers
// balancedQuality and not balancedMode, although both have the same English text, which shows that
// the lookup goes by key and not by wording.
TEST(L10nLookup, CodesMatchExactlyAndRangesEndWhereTheTablesEnd) {
    const LookupCase cases[] = {
        {u"en"_s, Key::studio, false},
        {u"nl"_s, Key::generateTake, false},
        {u"sw"_s, Key::settings, false},
        {u"MY"_s, Key::studio, false},
        {u"zh-hant"_s, Key::studio, false},
        {u"zh-Hans"_s, Key::studio, false},
        {u"zh_TW"_s, Key::studio, false},
        {u"my "_s, Key::studio, false},
        {u""_s, Key::studio, false},
        {u"zh-Hant"_s, Key::toggleTheme, true},
        {u"zh-Hant"_s, Key::openLibraryFolder, false},
        {u"th"_s, Key::openLibraryFolder, true},
        {u"th"_s, Key::pronunciationDictionary, false},
        {u"th"_s, Key::balancedQuality, true},
        {u"th"_s, Key::balancedMode, false},
        {u"ja"_s, Key::openLibraryFolder, true},
        {u"ja"_s, Key::hardwareManager, false},
        {u"de"_s, Key::toggleTheme, true},
        {u"de"_s, Key::openLibraryFolder, false},
        {u"ko"_s, Key::openLibraryFolder, false},
        {u"fil"_s, Key::moveDown, true},
        {u"fil"_s, Key::useTake, true},
        {u"fil"_s, Key::segmentTakes, false},
        {u"fil"_s, Key::deliveryNote, false},
        {u"my"_s, Key::updateNotice, true},
    };
    for (const LookupCase& c : cases) {
        const QString text = L10n::tr(c.key, c.code);
        if (c.translated) {
            EXPECT_NE(text, english(c.key)) << c.code.toStdString() << " " << static_cast<int>(c.key);
        } else {
            EXPECT_EQ(text, english(c.key)) << c.code.toStdString() << " " << static_cast<int>(c.key);
        }
    }
}

// Comparing with English would not notice two tables swapped, so this pins real strings. There is
// one row for each of the 18 translated tables; Malay has its own test below.
TEST(L10nLookup, CharacteristicRowsComeFromTheRightTable) {
    // The texts in each row follow this order, so a key added or moved here needs the same change
    // in all rows.
    const Key columns[] = {Key::studio,  Key::myVoices, Key::history,     Key::projects,
                           Key::exports, Key::settings, Key::generateTake};
    const std::pair<QString, QStringList> rows[] = {
        {u"my"_s, {u"စတူဒီယို"_s, u"အသံနမူနာများ"_s, u"အသံမှတ်တမ်း"_s, u"ပရောဂျက်များ"_s, u"ထုတ်ယူမှုများ"_s,
                   u"ဆက်တင်များ"_s, u"အသံထုတ်ယူမည်"_s}},
        {u"th"_s, {u"สตูดิโอ"_s, u"เสียงของฉัน"_s, u"ประวัติ"_s, u"โปรเจกต์"_s, u"ส่งออก"_s, u"การตั้งค่า"_s,
                   u"สร้างเสียงพูด"_s}},
        {u"zh"_s, {u"语音工作室"_s, u"我的音色"_s, u"生成历史"_s, u"项目列表"_s, u"导出管理"_s, u"偏好设置"_s,
                   u"合成语音"_s}},
        {u"ja"_s, {u"スタジオ"_s, u"マイボイス"_s, u"履歴"_s, u"プロジェクト"_s, u"書き出し"_s, u"設定"_s,
                   u"音声を生成"_s}},
        {u"vi"_s, {u"Phòng thu giọng nói"_s, u"Giọng của tôi"_s, u"Lịch sử"_s, u"Dự án"_s, u"Xuất tệp"_s,
                   u"Cài đặt"_s, u"Tạo giọng nói"_s}},
        {u"ko"_s, {u"보이스 스튜디오"_s, u"내 목소리"_s, u"생성 기록"_s, u"프로젝트"_s, u"내보내기"_s, u"설정"_s,
                   u"음성 생성하기"_s}},
        {u"es"_s, {u"Estudio de voz"_s, u"Mis voces"_s, u"Historial"_s, u"Proyectos"_s, u"Exportaciones"_s,
                   u"Ajustes"_s, u"Generar voz"_s}},
        {u"fr"_s, {u"Studio vocal"_s, u"Mes voix"_s, u"Historique"_s, u"Projets"_s, u"Exportations"_s,
                   u"Paramètres"_s, u"Générer la voix"_s}},
        {u"de"_s, {u"Tonstudio"_s, u"Meine Stimmen"_s, u"Verlauf"_s, u"Projekte"_s, u"Exporte"_s,
                   u"Einstellungen"_s, u"Sprache generieren"_s}},
        {u"ru"_s, {u"Голосовая студия"_s, u"Мои голоса"_s, u"История"_s, u"Проекты"_s, u"Экспорт"_s,
                   u"Настройки"_s, u"Сгенерировать речь"_s}},
        {u"pt"_s, {u"Estúdio de voz"_s, u"Minhas vozes"_s, u"Histórico"_s, u"Projetos"_s, u"Exportações"_s,
                   u"Configurações"_s, u"Gerar voz"_s}},
        {u"it"_s, {u"Studio vocale"_s, u"Le mie voci"_s, u"Cronologia"_s, u"Progetti"_s, u"Esportazioni"_s,
                   u"Impostazioni"_s, u"Genera voce"_s}},
        {u"id"_s, {u"Studio Suara"_s, u"Suara Saya"_s, u"Riwayat"_s, u"Proyek"_s, u"Ekspor"_s, u"Pengaturan"_s,
                   u"Hasilkan suara"_s}},
        {u"hi"_s, {u"वॉइस स्टूडियो"_s, u"मेरी आवाज़ें"_s, u"इतिहास"_s, u"प्रोजेक्ट्स"_s, u"निर्यात"_s, u"सेटिंग्स"_s,
                   u"आवाज़ बनाएं"_s}},
        {u"ar"_s, {u"استوديو الصوت"_s, u"أصواتي"_s, u"السجل"_s, u"المشاريع"_s, u"الملفات المصدرة"_s,
                   u"الإعدادات"_s, u"توليد الصوت"_s}},
        {u"tr"_s, {u"Ses Stüdyosu"_s, u"Seslerim"_s, u"Geçmiş"_s, u"Projeler"_s, u"Dışa Aktarılanlar"_s,
                   u"Ayarlar"_s, u"Ses oluştur"_s}},
        {u"zh-Hant"_s, {u"語音工作室"_s, u"我的聲音"_s, u"生成紀錄"_s, u"專案列表"_s, u"匯出管理"_s,
                        u"偏好設定"_s, u"合成語音"_s}},
        {u"fil"_s, {u"Voice Studio"_s, u"Mga Boses Ko"_s, u"Kasaysayan"_s, u"Mga Proyekto"_s, u"Mga Na-export"_s,
                    u"Mga Setting"_s, u"Bumuo ng boses"_s}},
    };
    for (const auto& [code, texts] : rows) {
        // The bound comes from columns, not from the row, so each row must hold at least seven
        // texts or the index runs past its end.
        for (int column = 0; column < std::ssize(columns); ++column) {
            EXPECT_EQ(L10n::tr(columns[column], code), texts[column]) << code.toStdString() << " " << column;
        }
    }
}

TEST(L10nLookup, MalayReadsTheIndonesianTable) {
    // Runs over the full key range, so the keys past the end of the Indonesian table are compared
    // too; there both codes must fall back alike.
    for (int position = 0; position < L10n::keyCount; ++position) {
        EXPECT_EQ(L10n::utf8Text(keyAt(position), u"ms"), L10n::utf8Text(keyAt(position), u"id")) << position;
    }
    // The loop would also pass if both codes fell back to English throughout; this string rules
    // that out.
    EXPECT_EQ(L10n::tr(Key::generateTake, u"ms"), u"Hasilkan suara"_s);
}

TEST(L10nLookup, ListedLanguagesWithoutATableShowEnglishEverywhere) {
    // The 18 codes that have a table of their own, plus "ms", which borrows one.
    const QStringList tableCodes = {u"my"_s, u"th"_s, u"zh"_s, u"ja"_s, u"vi"_s, u"ko"_s, u"es"_s,
                                    u"fr"_s, u"de"_s, u"ru"_s, u"pt"_s, u"it"_s, u"id"_s, u"hi"_s,
                                    u"ar"_s, u"tr"_s, u"zh-Hant"_s, u"ms"_s, u"fil"_s};
    int withTable = 0;
    for (const L10n::Language& language : L10n::allLanguages()) {
        const bool hasTable = tableCodes.contains(language.code);
        withTable += hasTable;
        // The key studio serves as the probe because all tables answer it with a text unlike the
        // English one. The margin can be thin: Filipino "Voice Studio" differs from "Voice studio"
        // by one capital letter.
        EXPECT_EQ(L10n::tr(Key::studio, language.code) != english(Key::studio), hasTable)
            << language.code.toStdString();
        // The 20 rows left, English among them, must give English for all 197 keys, not just for
        // the probe.
        if (hasTable) continue;
        for (int position = 0; position < L10n::keyCount; ++position) {
            EXPECT_EQ(L10n::utf8Text(keyAt(position), language.code), L10n::utf8Text(keyAt(position), u"en"))
                << language.code.toStdString() << " " << position;
        }
    }
    // Catches a code in tableCodes that matches no listed language: it would never be counted, and
    // the total would stay below 19.
    EXPECT_EQ(withTable, 19);
}

TEST(L10nLookup, LanguageNamesOfTheTwoInterfaceLanguagesAreNeverTranslated) {
    // An unknown code and an empty one join the 39 listed codes, so the fallback path is covered
    // as well.
    QStringList codes = {u"xx"_s, u""_s};
    for (const L10n::Language& language : L10n::allLanguages()) codes.append(language.code);
    for (const QString& code : codes) {
        EXPECT_EQ(L10n::tr(Key::englishLang, code), u"English"_s) << code.toStdString();
        EXPECT_EQ(L10n::tr(Key::myanmarLang, code), u"မြန်မာစာ"_s) << code.toStdString();
    }
}

TEST(L10nLookup, BurmeseKeepsLatinProductWordsAndSeparatesTheStylePair) {
    // The Burmese text equals the English one here, so this pins the wording but cannot tell which
    // table answered.
    EXPECT_EQ(L10n::tr(Key::gpuLayers, u"my"), u"GPU Offload Layers"_s);
    EXPECT_TRUE(L10n::tr(Key::updateNotice, u"my").contains(u"Fennimar Voice"_s));
    EXPECT_TRUE(L10n::tr(Key::updateReadyMessage, u"my").contains(u"Fennimar Voice"_s));
    EXPECT_TRUE(L10n::tr(Key::exportTakeWav, u"my").contains(u"WAV"_s));
    EXPECT_TRUE(L10n::tr(Key::showInFinder, u"my").contains(u"File Manager"_s));
    EXPECT_TRUE(L10n::tr(Key::voiceFilesStay, u"my").contains(u"ကွန်ပျူတာ"_s));
    // These two keys share one English text, so Burmese must word them apart on purpose.
    EXPECT_NE(L10n::tr(Key::deliveryStylePresets, u"my"), L10n::tr(Key::voiceDeliveryStyles, u"my"));
}

}  // namespace
