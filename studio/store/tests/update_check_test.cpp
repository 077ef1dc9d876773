/*
 * Runs update checks against loopback servers and compares the status, release, date, notice and
 * sheet that they leave. A test serves a response or points FENNIMAR_UPDATE_URL elsewhere, starts
 * a check and waits with checkEnded before it looks at the outcome. The HTTPS test makes its own
 * certificate with OpenSSL, since no authority known to the system would vouch for the loopback
 * address.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QSslKey>
#include <QSslServer>

#include "store/update_feed.h"
#include "updater_fixture.h"

namespace {

using S = UpdateStatus;

class UpdateCheckTest : public UpdaterFixture {};

TEST_F(UpdateCheckTest, AUserInitiatedCheckOpensTheSheetForANewerReleaseAndTellsWhenThereIsNone) {
    serveFeed(feed("1.2.0", 1));
    store->checkForUpdates(true);
    // The status changes before checkForUpdates returns, so it can be read here without running
    // the event loop.
    EXPECT_EQ(updater().status(), S{S::Checking{}});
    ASSERT_TRUE(checkEnded());
    const AppUpdateInfo found = UpdateFeed::decode(feed("1.2.0", 1));
    EXPECT_EQ(updater().status(), S{S::UpdateAvailable{found}});
    EXPECT_EQ(updater().updateInfo(), found);
    EXPECT_EQ(updater().lastCheckDate(), *fakes.now);
    EXPECT_TRUE(store->updateVisible());
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].path, "/update.json");
    EXPECT_EQ(server.requests[0].userAgent, "FennimarVoice/1.1.0 (Linux)");

    // The first check left the sheet open; closing it lets the last expectation show that an
    // up-to-date answer does not open it again.
    store->setUpdateVisible(false);
    // The user agent above names 1.1.0 as the running version, so this feed offers nothing newer.
    serveFeed(feed("1.1.0", 3));
    store->checkForUpdates(true);
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(updater().status(), S{S::UpToDate{}});
    EXPECT_EQ(updater().updateInfo(), std::nullopt);
    EXPECT_EQ(store->notice(), "You are using the latest version.");
    EXPECT_FALSE(store->updateVisible());
}

TEST_F(UpdateCheckTest, ABackgroundCheckOnlySetsTheStatusTheReleaseAndTheDate) {
    serveFeed(feed("1.2.0", 1));
    updater().checkForUpdates(false);
    ASSERT_TRUE(checkEnded());
    EXPECT_TRUE(updater().status().is<S::UpdateAvailable>());
    EXPECT_FALSE(store->updateVisible());

    // Version 1.0.9 is older than the running 1.1.0, and the 99 beside it does not make it an
    // update.
    serveFeed(feed("1.0.9", 99));
    updater().checkForUpdates(false);
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(updater().status(), S{S::UpToDate{}});
    EXPECT_EQ(updater().updateInfo(), std::nullopt);
    EXPECT_EQ(updater().lastCheckDate(), *fakes.now);
    EXPECT_EQ(store->notice(), std::nullopt);
}

TEST_F(UpdateCheckTest, FailuresShowTheirTextWhenUserInitiatedAndNothingInTheBackground) {
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        QString text;  // empty: the decoder's own description
    };
    // The 404 and 500 cases carry a feed that would decode, so the HTTP status alone has to fail
    // them. The last three arrive with status 200 and fail in the decoder: a missing build, a
    // build that is text instead of a number, and a body that is no JSON.
    const Case cases[] = {
        {"not found", feed("1.2.0", 1), 404, "Server returned HTTP 404"},
        {"no content", {}, 204, "Server returned HTTP 204"},
        {"not modified", {}, 304, "Server returned HTTP 304"},
        {"server error", feed("1.2.0", 1), 500, "Server returned HTTP 500"},
        {"no build", R"({"version":"1.2.0","dmgUrl":"https://h/a"})", 200, {}},
        {"build as text", R"({"version":"1.2.0","build":"1","dmgUrl":"https://h/a"})", 200, {}},
        {"not JSON", "<html></html>", 200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveFeed(c.body, c.status);
        updater().checkForUpdates(true);
        ASSERT_TRUE(checkEnded());
        const S::Failed* failed = updater().status().as<S::Failed>();
        ASSERT_NE(failed, nullptr);
        if (c.text.isEmpty()) {
            EXPECT_FALSE(failed->message.isEmpty());
        } else {
            EXPECT_EQ(failed->message, c.text);
        }

        // The user's check may have left a date, so it is cleared to prove that the failed
        // background check sets one itself.
        updater().setLastCheckDate(std::nullopt);
        updater().checkForUpdates(false);
        ASSERT_TRUE(checkEnded());
        // The status was Failed before this check, so Idle shows that a background failure also
        // takes the older message away.
        EXPECT_EQ(updater().status(), S{S::Idle{}});
        EXPECT_EQ(updater().lastCheckDate(), *fakes.now);
        EXPECT_EQ(updater().updateInfo(), std::nullopt);
    }
}

TEST_F(UpdateCheckTest, NullOptionalsAndUnknownKeysDecodeForBothKindsOfCheck) {
    // A null title or digest counts as absent, and the unknown "channel" key does not fail the
    // decoding.
    serveFeed(R"({"version":"1.2.0","build":1,"dmgUrl":"https://h/a","title":null,"sha256":null,"channel":"beta"})");
    for (const bool userInitiated : {false, true}) {
        updater().checkForUpdates(userInitiated);
        ASSERT_TRUE(checkEnded());
        const S::UpdateAvailable* available = updater().status().as<S::UpdateAvailable>();
        ASSERT_NE(available, nullptr) << userInitiated;
        EXPECT_EQ(available->info.title, std::nullopt);
        EXPECT_EQ(available->info.sha256, std::nullopt);
    }
}

TEST_F(UpdateCheckTest, AFeedLargerThanOneMebibyteFailsTheCheckWhetherItsLengthIsAnnouncedOrNot) {
    const qint64 limit = qint64(1) << 20;
    // Trailing spaces are valid JSON whitespace, so the padded feed still decodes and only its
    // size decides. The size must not be smaller than the feed itself, or the count of spaces
    // turns negative.
    const auto padded = [](qint64 size) {
        QByteArray body = feed("1.2.0", 1);
        return body + QByteArray(size - body.size(), ' ');
    };
    struct Case {
        const char* name;
        LoopbackServer::Response response;
        bool decodes;
    };
    // The limit is inclusive: 1,048,576 bytes pass and 1,048,577 fail. The last body has 8,388,608
    // bytes and no announced length, so the excess can only be found by counting what arrives.
    const Case cases[] = {
        {"exactly the limit", {.body = padded(limit)}, true},
        {"one byte more, announced", {.body = padded(limit + 1)}, false},
        {"far more, unannounced, streamed", {.body = padded(8 * limit), .contentLength = false, .pieces = 16}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed check keeps a known release, so the one found by the first case has to go
        // before the later cases can expect none.
        updater().setUpdateInfo(std::nullopt);
        server.serve("/update.json", c.response);
        updater().checkForUpdates(true);
        ASSERT_TRUE(checkEnded());
        if (c.decodes) {
            EXPECT_TRUE(updater().status().is<S::UpdateAvailable>());
        } else {
            EXPECT_EQ(updater().status(), S{S::Failed{"The update feed is larger than 1 MiB."}});
            EXPECT_EQ(updater().updateInfo(), std::nullopt);
        }
    }
}

TEST_F(UpdateCheckTest, AnUnreachableFeedFailsWithTheTransportErrorAndKeepsTheKnownRelease) {
    const AppUpdateInfo known = UpdateFeed::decode(feed("1.2.0", 1));
    updater().setUpdateInfo(known);
    qputenv("FENNIMAR_UPDATE_URL", closedUpdateUrl);
    updater().checkForUpdates(true);
    ASSERT_TRUE(checkEnded());
    ASSERT_TRUE(updater().status().is<S::Failed>());
    // The wording comes from the transport, so only the telling word is compared.
    EXPECT_TRUE(updater().status().as<S::Failed>()->message.contains("refused"))
        << updater().status().as<S::Failed>()->message.toStdString();
    EXPECT_EQ(updater().updateInfo(), known);
}

TEST_F(UpdateCheckTest, ACheckIsRefusedOnlyWhileDownloading) {
    serveFeed(feed("1.2.0", 1));
    const S downloading{S::Downloading{0.5, 5, 10, 1}};
    updater().setStatus(downloading);
    store->checkForUpdates(true);
    // Gives a wrongly started check time to change the status or reach the server before the
    // expectations look.
    runEventLoop(50);
    EXPECT_EQ(updater().status(), downloading);
    EXPECT_EQ(updater().lastCheckDate(), std::nullopt);
    EXPECT_TRUE(server.requests.empty());

    // These statuses are set by hand with nothing running behind them. Even Checking does not hold
    // back a new check, so a status left standing cannot block the user.
    for (const S& status : {S{S::Downloaded{"/a", {}}}, S{S::Installing{}}, S{S::Checking{}}}) {
        updater().setStatus(status);
        store->checkForUpdates(true);
        ASSERT_TRUE(checkEnded());
        EXPECT_TRUE(updater().status().is<S::UpdateAvailable>());
    }
}

TEST_F(UpdateCheckTest, ARedirectIsFollowedOnlyToALocationTheRuleAllows) {
    serveFeed(feed("1.2.0", 1));
    // Both addresses use plain HTTP: the loopback server is an allowed target, while the other
    // host is refused.
    server.serve("/moved", {.status = 301, .headers = {{"Location", server.url("/update.json").toEncoded()}}});
    server.serve("/away", {.status = 302, .headers = {{"Location", "http://updates.example/update.json"}}});
    qputenv("FENNIMAR_UPDATE_URL", server.url("/moved").toEncoded());
    updater().checkForUpdates(true);
    ASSERT_TRUE(checkEnded());
    EXPECT_TRUE(updater().status().is<S::UpdateAvailable>());

    // The same updater follows the changed variable, so the address is read anew after the first
    // check and not kept from it.
    qputenv("FENNIMAR_UPDATE_URL", server.url("/away").toEncoded());
    updater().checkForUpdates(true);
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(updater().status(), S{S::Failed{"Refused a redirect to http://updates.example/update.json"}});
    // The refused host is not this server, so its log can only show that /away was asked last; the
    // refusal itself shows in the status.
    EXPECT_EQ(server.requests.back().path, "/away");
}

// The server needs both parts to answer a handshake, while the updater is given the certificate
// alone as an extra authority.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// Collects what an OpenSSL writer puts out in memory, so that the certificate and the key reach Qt
// as PEM text without a file.
QByteArray pem(const std::function<int(BIO*)>& write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own memory, so the bytes are copied before BIO_free
    // releases it.
    QByteArray bytes(data, size);
    BIO_free(bio);
    return bytes;
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // X509_add_ext stores a copy, at the end for -1, so the extension made here still has to be
    // freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A self-signed authority for 127.0.0.1, valid for an hour.
TlsIdentity makeIdentity() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the one that may carry extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starting a minute in the past keeps a small difference between clocks from making the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    // This is the certificate's own name object, not a copy: the entry added below changes the
    // subject directly, and the caller must not free it.
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    // The client compares the address it connected to with this entry, so an address in the feed's
    // URL needs the IP form.
    addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
    // Signing comes last because the signature covers the fields and extensions set above; a later
    // change would make it invalid.
    X509_sign(certificate, key, EVP_sha256());
    // Qt parses its own objects from the PEM bytes, so the OpenSSL originals can be freed before
    // the identity is returned.
    TlsIdentity identity{
        QSslCertificate(pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); })),
        QSslKey(pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); }),
                QSsl::Ec),
    };
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

TEST_F(UpdateCheckTest, AnHttpsFeedIsRefusedWhileItsAuthorityIsUntrustedAndReadOnceTrusted) {
    const TlsIdentity identity = makeIdentity();
    ASSERT_FALSE(identity.certificate.isNull());
    auto tls = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    // The configuration has to be set before the server is moved into LoopbackServer, after which
    // tls is empty.
    tls->setSslConfiguration(configuration);
    LoopbackServer secure(std::move(tls));
    secure.serve("/update.json", {.body = feed("1.2.0", 1)});
    qputenv("FENNIMAR_UPDATE_URL", secure.url("/update.json").toEncoded());

    updater().checkForUpdates(true);
    ASSERT_TRUE(checkEnded());
    ASSERT_TRUE(updater().status().is<S::Failed>());
    EXPECT_TRUE(updater().status().as<S::Failed>()->message.contains("SSL"))
        << updater().status().as<S::Failed>()->message.toStdString();

    updater().setExtraAuthorities({identity.certificate});
    updater().checkForUpdates(true);
    ASSERT_TRUE(checkEnded());
    EXPECT_TRUE(updater().status().is<S::UpdateAvailable>());
    // The first connection failed in the handshake, before any HTTP request, so only the trusted
    // check is counted.
    EXPECT_EQ(secure.requests.size(), 1u);
}

}  // namespace
