/*
 * Checks the update query against a local HTTP server named by TALVO_API_BASE. It covers the
 * request line sent, how each reply becomes an UpdateInfo status and message, the 1 MiB cap on a
 * body, and how the base address is read. Each test sets the variable only for its own scope, so
 * cases never see another case's server. A reply that cannot be read gives "error" after a single
 * connection. No answer, or a failed send, gives "offline", and the servers that accept a
 * connection see two attempts.
 */
#include "shell/update_check.h"

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/loopback_port.h"
#include "kit/update_server.h"

namespace talvo {
namespace {

using Kind = test::ServerReply::Kind;

// Short limits keep the failure cases quick; the pause between the two
// attempts stays the real one where it is measured.
UpdateCheckOptions quick(std::chrono::milliseconds pause = std::chrono::milliseconds(10)) {
  // Members left out of the designated initializers keep their defaults.
  return {.limits = {.time_limit = std::chrono::milliseconds(1500)}, .retry_pause = pause};
}

// The current version is fixed at "1.0.7", the one the request line sends.
UpdateInfo info(bool available, std::string latest, bool mandatory, std::string notes,
                std::string status, std::string message) {
  return {available,        "1.0.7",           std::move(latest), mandatory,
          std::move(notes), std::move(status), std::move(message)};
}

// What a reply without a record gives: nothing available, and the latest version equal to the
// current one.
const UpdateInfo kUpToDate =
    info(false, "1.0.7", false, "", "up_to_date", "Vous utilisez la dernière version.");
const UpdateInfo kOffline = info(false, "1.0.7", false, "", "offline",
                                 "Serveur de mise à jour injoignable. Vérifiez votre connexion "
                                 "Internet, puis réessayez.");

struct AnswerCase {
  std::string name;
  test::ServerReply reply;
  UpdateInfo expected;
};

// Each reply goes through the same GET of base + "/updates/latest?current=1.0.7". A 500 whose body
// is a full record still gives update_available, so the status code does not decide. A record with
// latest 1.0.8 but current_is_outdated false is up_to_date, so the flag decides, not a comparison
// of versions.
TEST(UpdateCheck, TurnsEachAnswerOfTheServiceIntoItsStatus) {
  const std::string outdated =
      R"({"latest_version":"1.0.9","current_is_outdated":true,"release_notes":"Corrections","mandatory":true})";
  const std::string current =
      R"({"latest_version":"1.0.8","current_is_outdated":false,"release_notes":"","mandatory":true})";
  for (const AnswerCase& c : {
           AnswerCase{"outdated",
                      {.body = outdated},
                      info(true, "1.0.9", true, "Corrections", "update_available",
                           "Version 1.0.9 disponible.")},
           AnswerCase{
               "current_other_latest",
               {.body = current},
               info(false, "1.0.8", true, "", "up_to_date", "Vous utilisez la dernière version.")},
           AnswerCase{"not_found", {.status = 404, .body = "<html>absent</html>"}, kUpToDate},
           AnswerCase{"server_error_with_a_record",
                      {.status = 500, .body = outdated},
                      info(true, "1.0.9", true, "Corrections", "update_available",
                           "Version 1.0.9 disponible.")},
       }) {
    // A fresh server and variable for each case, both undone when the iteration ends.
    test::UpdateServer server(c.reply);
    const test::ScopedEnvironment base("TALVO_API_BASE", server.base_address());
    EXPECT_EQ(check_for_update(quick()), c.expected) << c.name;
    EXPECT_EQ(server.request_lines(),
              std::vector<std::string>{"GET /api/v1/updates/latest?current=1.0.7 HTTP/1.1"})
        << c.name;
  }
}

// An empty body, HTML, a 500 with plain text, a record missing fields and an endless 100 MiB body
// each give "error" with a non-empty reason after the prefix. The latest version falls back to the
// current one, and there is exactly one connection, so an unreadable reply is never retried.
TEST(UpdateCheck, AnUnreadableBodyIsAnErrorWithTheReason) {
  for (const test::ServerReply& reply : {
           test::ServerReply{.body = ""},
           test::ServerReply{.body = "<html>pas du JSON</html>"},
           test::ServerReply{.status = 500, .body = "Internal Server Error"},
           test::ServerReply{.body = R"({"latest_version":"1.0.9"})"},
           test::ServerReply{.kind = Kind::endless_body, .body_bytes = 100u << 20},
       }) {
    test::UpdateServer server(reply);
    const test::ScopedEnvironment base("TALVO_API_BASE", server.base_address());
    const UpdateInfo answer = check_for_update(quick());
    EXPECT_EQ(answer.status, "error") << reply.body;
    EXPECT_TRUE(answer.message.starts_with("Réponse serveur invalide : ")) << answer.message;
    EXPECT_GT(answer.message.size(), std::string("Réponse serveur invalide : ").size());
    EXPECT_FALSE(answer.available);
    EXPECT_EQ(answer.latest_version, "1.0.7");
    EXPECT_EQ(server.connections().size(), 1u);
  }
}

// 100u << 20 is 104857600 bytes; reading stops at 1048576 bytes (1 MiB), and that size is named in
// the message.
TEST(UpdateCheck, AHundredMebibyteBodyIsCutAtTheLimit) {
  test::UpdateServer server({.kind = Kind::endless_body, .body_bytes = 100u << 20});
  const test::ScopedEnvironment base("TALVO_API_BASE", server.base_address());
  EXPECT_EQ(check_for_update(quick()).message,
            "Réponse serveur invalide : réponse de plus de 1048576 octets");
}

// Uses the default options, so the real pause is measured: the second connection comes at least
// 1500 ms after the first.
TEST(UpdateCheck, NoAnswerGivesTwoAttemptsThePauseApartThenOffline) {
  test::UpdateServer server({.kind = Kind::close_at_once});
  const test::ScopedEnvironment base("TALVO_API_BASE", server.base_address());
  EXPECT_EQ(check_for_update(), kOffline);
  const auto connections = server.connections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_GE(connections[1] - connections[0], std::chrono::milliseconds(1500));
}

TEST(UpdateCheck, EveryKindOfSendFailureIsOffline) {
  // A port with nothing listening, so that the connection is refused.
  const std::uint16_t closed = test::free_loopback_port().value();
  test::UpdateServer hanging({.kind = Kind::hang});
  test::UpdateServer plain({.kind = Kind::close_at_once});
  for (const std::string& base : {
           "http://127.0.0.1:" + std::to_string(closed) + "/api/v1",         // refused
           hanging.base_address(),                                           // time-out
           "https://127.0.0.1:" + std::to_string(plain.port()) + "/api/v1",  // no TLS
           std::string(),                                                    // empty
           std::string("ftp://127.0.0.1/api/v1"),                            // not http
       }) {
    const test::ScopedEnvironment variable("TALVO_API_BASE", base);
    EXPECT_EQ(check_for_update(quick()), kOffline) << base;
  }
  // Only the hanging server can count connections here: its time-out is followed by one second
  // attempt, like a connection that closes at once.
  EXPECT_EQ(hanging.connections().size(), 2u);
}

// A trailing slash is not trimmed, which gives "//updates". When the variable is absent, or its
// value holds the byte 0xff (never valid UTF-8), the built-in https base ending in /api/v1 is
// used.
TEST(UpdateCheck, TheBaseIsUsedExactlyAsGiven) {
  {
    const test::ScopedEnvironment variable("TALVO_API_BASE", "http://h/api/v1/");
    EXPECT_EQ(update_request_address(update_base_address(), "1.0.7"),
              "http://h/api/v1//updates/latest?current=1.0.7");
  }
  {
    const test::ScopedEnvironment variable("TALVO_API_BASE", std::nullopt);
    EXPECT_TRUE(update_base_address().starts_with("https://"));
    EXPECT_TRUE(update_base_address().ends_with("/api/v1"));
  }
  const test::ScopedEnvironment invalid("TALVO_API_BASE", "http://h\xff/api/v1");
  EXPECT_TRUE(update_base_address().starts_with("https://"));
}

}  // namespace
}  // namespace talvo
