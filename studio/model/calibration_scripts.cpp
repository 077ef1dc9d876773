/*
 * Holds one paragraph per language code and returns the one that fits a requested code. The texts
 * are constant UTF-16 literals in a table, and script() lower-cases the request, scans the table
 * from the top and copies the first match into a new QString. A code that is not listed gets the
 * English paragraph, so the caller receives a text for any input. The English and Burmese
 * paragraphs are also offered as ready-made strings built from the same literals.
 */
#include "model/calibration_scripts.h"

namespace CalibrationScripts {

namespace {

// Used in three places: the "en" row, englishScript and the fallback in script(). Sharing one
// literal keeps them identical. The pieces are joined as they stand, so the space after "cloud" is
// what separates it from "fees."
constexpr const char16_t* englishText =
    u"Fennimar Voice provides private offline neural speech synthesis directly on your computer with zero cloud "
    u"fees. Every audio recording stays securely on this computer.";

// Shared by the "my" row and burmeseScript, so an edit here reaches both.
constexpr const char16_t* burmeseText =
    u"Fennimar Voice သည် သင့် ကွန်ပျူတာ စက်ပေါ်တွင် လျှို့ဝှက်စွာဖြင့် အရည်အသွေးမြင့် AI အသံများကို "
    u"တိုက်ရိုက် ထုတ်လုပ်ပေးနိုင်သော Studio အက်ပ် ဖြစ်ပါသည်။ မည်သည့် Cloud Server သို့မျှ အသံဒေတာ ပေးပို့ခြင်း "
    u"မရှိပါ။";

// Plain pointers to literals let the whole table be a compile-time constant: it needs no
// construction at start-up and owns no memory.
struct Paragraph {
    // Must be written in lower case, because the request is lower-cased before the comparison. A
    // row spelled "zh-Hans" could never match.
    const char16_t* code;
    // Has to end with a null character, as a literal does, since fromUtf16 is called without a
    // length and reads up to it.
    const char16_t* text;
};

// Serves both "zh" and "zh-hans", so a request that names no script gets simplified characters.
// Traditional characters need the full code "zh-hant".
constexpr const char16_t* simplifiedChinese =
    u"Fennimar Voice 直接在您的电脑上提供私密的离线神经语音合成，无需任何云端费用。每一段录音都安全地保存在这台电脑上。";

// Looked up in this order; the first equal code wins.
constexpr Paragraph paragraphs[] = {
    {u"my", burmeseText},
    {u"en", englishText},
    {u"th", u"Fennimar Voice ให้บริการสังเคราะห์เสียงพูดด้วยโครงข่ายประสาทแบบออฟไลน์และเป็นส่วนตัว"
            u"บนคอมพิวเตอร์ของคุณโดยตรง โดยไม่มีค่าบริการคลาวด์ "
            u"ทุกไฟล์บันทึกเสียงจะถูกเก็บไว้อย่างปลอดภัยบนคอมพิวเตอร์เครื่องนี้"},
    {u"zh", simplifiedChinese},
    {u"zh-hans", simplifiedChinese},
    {u"zh-hant", u"Fennimar Voice 直接在您的電腦上提供私密的離線神經語音合成，無需任何雲端費用。每一段錄音都安全地保存在這台電腦上。"},
    {u"ja", u"Fennimar Voice は、お使いのコンピューター上で直接、プライベートなオフラインのニューラル音声合成を提供し、クラウド料金は一切かかりません。すべての録音はこのコンピューターに安全に保存されます。"},
    {u"ko", u"Fennimar Voice는 클라우드 비용 없이 사용자의 컴퓨터에서 직접 비공개 오프라인 신경망 음성 합성을 제공합니다. 모든 오디오 녹음은 이 컴퓨터에 안전하게 보관됩니다."},
    {u"vi", u"Fennimar Voice cung cấp khả năng tổng hợp giọng nói bằng mạng nơ-ron ngoại tuyến và riêng tư ngay trên "
            u"máy tính của bạn, không tốn phí đám mây. Mọi bản ghi âm đều được lưu trữ an toàn trên máy tính này."},
    {u"es", u"Fennimar Voice ofrece síntesis de voz neuronal privada y sin conexión directamente en tu ordenador, "
            u"sin costes de nube. Cada grabación de audio se guarda de forma segura en este ordenador."},
    {u"fr", u"Fennimar Voice offre une synthèse vocale neuronale privée et hors ligne directement sur votre "
            u"ordinateur, sans frais de cloud. Chaque enregistrement audio reste en sécurité sur cet ordinateur."},
    {u"de", u"Fennimar Voice bietet private neuronale Sprachsynthese offline direkt auf Ihrem Computer, ganz ohne "
            u"Cloud-Gebühren. Jede Audioaufnahme bleibt sicher auf diesem Computer."},
    {u"it", u"Fennimar Voice offre una sintesi vocale neurale privata e offline direttamente sul tuo computer, senza "
            u"costi cloud. Ogni registrazione audio resta al sicuro su questo computer."},
    {u"pt", u"Fennimar Voice oferece síntese de voz neural privada e offline diretamente no seu computador, sem "
            u"custos de nuvem. Cada gravação de áudio fica guardada com segurança neste computador."},
    {u"ru", u"Fennimar Voice обеспечивает приватный офлайн-синтез речи на основе нейросети прямо на вашем компьютере "
            u"без платы за облачные сервисы. Каждая аудиозапись надёжно хранится на этом компьютере."},
    {u"id", u"Fennimar Voice menyediakan sintesis suara neural yang privat dan offline langsung di komputer Anda "
            u"tanpa biaya cloud. Setiap rekaman audio tersimpan dengan aman di komputer ini."},
    {u"ms", u"Fennimar Voice menyediakan sintesis pertuturan neural secara peribadi dan luar talian terus pada "
            u"komputer anda tanpa sebarang caj awan. Setiap rakaman audio disimpan dengan selamat pada komputer ini."},
    {u"hi", u"Fennimar Voice बिना किसी क्लाउड शुल्क के सीधे आपके कंप्यूटर पर निजी, ऑफ़लाइन न्यूरल वाक् संश्लेषण "
            u"प्रदान करता है। हर ऑडियो रिकॉर्डिंग इसी कंप्यूटर पर सुरक्षित रहती है।"},
    {u"ar", u"يوفّر Fennimar Voice تركيبًا عصبيًا للكلام بشكل خاص ودون اتصال بالإنترنت مباشرةً على حاسوبك دون أي "
            u"رسوم سحابية. ويبقى كل تسجيل صوتي محفوظًا بأمان على هذا الحاسوب."},
    {u"tr", u"Fennimar Voice, bulut ücreti olmadan doğrudan bilgisayarınızda gizli ve çevrimdışı nöral konuşma "
            u"sentezi sunar. Her ses kaydı güvenle bu bilgisayarda kalır."},
    {u"nl", u"Fennimar Voice biedt privé neurale spraaksynthese offline, rechtstreeks op je computer en zonder "
            u"cloudkosten. Elke audio-opname blijft veilig op deze computer."},
    {u"pl", u"Fennimar Voice zapewnia prywatną syntezę mowy opartą na sieciach neuronowych w trybie offline "
            u"bezpośrednio na Twoim komputerze, bez opłat za chmurę. Każde nagranie audio pozostaje bezpiecznie na tym "
            u"komputerze."},
    {u"sv", u"Fennimar Voice erbjuder privat neural talsyntes offline direkt på din dator utan molnavgifter. Varje "
            u"ljudinspelning stannar säkert på den här datorn."},
    {u"da", u"Fennimar Voice leverer privat neural talesyntese offline direkte på din computer uden cloudgebyrer. "
            u"Hver lydoptagelse forbliver sikkert på denne computer."},
    {u"fi", u"Fennimar Voice tarjoaa yksityistä neuroverkkopohjaista puhesynteesiä ilman verkkoyhteyttä suoraan "
            u"tietokoneellasi ilman pilvipalvelumaksuja. Jokainen äänitallenne pysyy turvallisesti tällä "
            u"tietokoneella."},
    {u"no", u"Fennimar Voice tilbyr privat nevral talesyntese uten nett direkte på datamaskinen din, helt uten "
            u"skykostnader. Hvert lydopptak blir trygt værende på denne datamaskinen."},
    {u"uk", u"Fennimar Voice забезпечує приватний офлайн-синтез мовлення на основі нейромережі безпосередньо на "
            u"вашому комп’ютері без жодної плати за хмару. Кожен аудіозапис надійно зберігається на цьому комп’ютері."},
    {u"cs", u"Fennimar Voice nabízí soukromou offline neuronovou syntézu řeči přímo ve vašem počítači bez poplatků "
            u"za cloud. Každá zvuková nahrávka zůstává bezpečně v tomto počítači."},
    {u"hu", u"A Fennimar Voice privát, offline neurális beszédszintézist kínál közvetlenül a számítógépén, "
            u"felhőalapú díjak nélkül. Minden hangfelvétel biztonságban ezen a számítógépen marad."},
    {u"ro", u"Fennimar Voice oferă sinteză vocală neurală privată și offline direct pe computerul tău, fără costuri "
            u"de cloud. Fiecare înregistrare audio rămâne în siguranță pe acest computer."},
    {u"el", u"Το Fennimar Voice προσφέρει ιδιωτική σύνθεση ομιλίας με νευρωνικά δίκτυα εκτός σύνδεσης απευθείας στον "
            u"υπολογιστή σας, χωρίς χρεώσεις cloud. Κάθε ηχογράφηση παραμένει με ασφάλεια σε αυτόν τον υπολογιστή."},
    {u"he", u"Fennimar Voice מספק סינתזת דיבור עצבית פרטית ולא מקוונת ישירות במחשב שלך, ללא עלויות ענן. כל הקלטת שמע "
            u"נשמרת בבטחה במחשב הזה."},
    {u"bn", u"Fennimar Voice কোনো ক্লাউড খরচ ছাড়াই সরাসরি আপনার কম্পিউটারে ব্যক্তিগত ও অফলাইন নিউরাল স্পিচ সংশ্লেষণ "
            u"প্রদান করে। প্রতিটি অডিও রেকর্ডিং নিরাপদে এই কম্পিউটারেই থাকে।"},
    {u"fa", u"Fennimar Voice سنتز گفتار عصبی خصوصی و آفلاین را مستقیماً روی رایانهٔ شما و بدون هیچ هزینهٔ ابری ارائه "
            u"می‌دهد. هر ضبط صوتی به‌صورت امن روی همین رایانه باقی می‌ماند."},
    {u"fil", u"Ang Fennimar Voice ay nagbibigay ng pribado at offline na neural speech synthesis nang direkta sa "
             u"iyong computer nang walang bayad sa cloud. Ang bawat audio recording ay nananatiling ligtas sa computer "
             u"na ito."},
};

}  // namespace

// Built during static initialisation. Code that runs in the static initialisers of another source
// file may see this string, or the one below, before it has been constructed.
const QString englishScript = QString::fromUtf16(englishText);
const QString burmeseScript = QString::fromUtf16(burmeseText);

// Does not depend on the two strings above but reads the literals directly, so it also works
// before they are constructed. Each call returns its own copy of the text.
QString script(const QString& languageCode) {
    // Makes the lookup ignore case: "zh-Hant" becomes "zh-hant" and matches its row. Separators
    // are left alone, so "zh_Hant" with an underscore finds nothing.
    const QString code = languageCode.toLower();
    for (const Paragraph& p : paragraphs) {
        // Compares the whole code and never shortens it to the language part. "es" finds the
        // Spanish row, but "es-MX" becomes "es-mx", equals no row and ends in the English
        // fallback. A regional variant therefore needs its own row or has to be reduced by the
        // caller.
        if (code == QStringView(p.code)) return QString::fromUtf16(p.text);
    }
    // Also the result for an empty code. The caller cannot tell from the text whether English was
    // requested or merely stood in for an unlisted language.
    return QString::fromUtf16(englishText);
}

}  // namespace CalibrationScripts
