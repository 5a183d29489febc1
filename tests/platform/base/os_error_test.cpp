/*
 * Checks the French error texts. os_error_text gives a fixed French message for each common errno
 * code, followed by "(os error N)". For a code without a text it falls back to the system's own
 * message in French quotes, and last_os_error_text does the same for the current errno.
 */
#include "platform/base/os_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace talvo::platform {
namespace {

TEST(OsErrorText, SaysTheCommonErrorsInFrenchWithTheirCode) {
  const struct {
    int code;
    // Each text ends with its numeric code, as EISDIR gives "(os error 21)", the same ending the
    // hosts-file error messages carry.
    const char* text;
  } cases[] = {
      {ENOENT, "Fichier ou dossier introuvable (os error 2)"},
      {EACCES, "Permission refusée (os error 13)"},
      {EPERM, "Opération non permise (os error 1)"},
      {EEXIST, "Le fichier existe déjà (os error 17)"},
      {ENOTDIR, "N’est pas un dossier (os error 20)"},
      {EISDIR, "Est un dossier (os error 21)"},
      {ENOSPC, "Plus de place sur le périphérique (os error 28)"},
      {EROFS, "Système de fichiers en lecture seule (os error 30)"},
      {EBUSY, "Périphérique ou ressource occupé (os error 16)"},
      {ELOOP, "Trop de niveaux de liens symboliques (os error 40)"},
      {ENAMETOOLONG, "Nom de fichier trop long (os error 36)"},
      {EIO, "Erreur d’entrée-sortie (os error 5)"},
      {ENOMEM, "Mémoire insuffisante (os error 12)"},
      {EINVAL, "Argument invalide (os error 22)"},
      {ETIMEDOUT, "Délai d’attente dépassé (os error 110)"},
      {ECONNREFUSED, "Connexion refusée (os error 111)"},
      {EXDEV, "Lien entre deux systèmes de fichiers impossible (os error 18)"},
      {EMFILE, "Trop de fichiers ouverts (os error 24)"},
      {ENOTEMPTY, "Le dossier n’est pas vide (os error 39)"},
      {ETXTBSY, "Fichier exécutable occupé (os error 26)"},
  };
  for (const auto& c : cases) EXPECT_EQ(os_error_text(c.code), c.text) << c.code;
}

// A code without a French text still says what the system says, never nothing.
TEST(OsErrorText, KeepsTheSystemsMessageForARareCode) {
  // EREMOTEIO has no French text, so its message is the system's, wrapped in « » and followed by
  // the code, 121 here.
  EXPECT_EQ(os_error_text(EREMOTEIO), "Erreur système « Remote I/O error » (os error 121)");
}

TEST(OsErrorText, NamesTheCurrentErrno) {
  // Setting errno first shows that last_os_error_text reads it at call time.
  errno = EROFS;
  EXPECT_EQ(last_os_error_text(), "Système de fichiers en lecture seule (os error 30)");
}

}  // namespace
}  // namespace talvo::platform
