/*
 * Turns an errno-style code into the user-facing French failure text "message (os error N)".
 * system_message looks the code up in a fixed French table, and for codes the table lacks it falls
 * back to the C library's message, stripped of trailing white space and set between French quotes.
 * last_os_error_text and last_os_failure read errno at the moment of the call, so they must run
 * before any later call can overwrite it.
 */
#include "platform/base/os_error.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace talvo::platform {
namespace {

// One row of the table: a code and its fixed text.
struct FrenchError {
  int code;
  std::string_view text;
};

// The errors this program meets, in the words a French user reads; the code
// stays in the text for whoever looks it up.
constexpr FrenchError kFrenchErrors[] = {
    {EPERM, "Opération non permise"},
    {ENOENT, "Fichier ou dossier introuvable"},
    {ESRCH, "Processus introuvable"},
    {EINTR, "Appel système interrompu"},
    {EIO, "Erreur d’entrée-sortie"},
    {ENXIO, "Périphérique ou adresse introuvable"},
    {E2BIG, "Liste d’arguments trop longue"},
    {ENOEXEC, "Format d’exécutable non reconnu"},
    {EBADF, "Descripteur de fichier invalide"},
    {ECHILD, "Aucun processus enfant"},
    {EAGAIN, "Ressource temporairement indisponible"},
    {ENOMEM, "Mémoire insuffisante"},
    {EACCES, "Permission refusée"},
    {EFAULT, "Adresse invalide"},
    {EBUSY, "Périphérique ou ressource occupé"},
    {EEXIST, "Le fichier existe déjà"},
    {EXDEV, "Lien entre deux systèmes de fichiers impossible"},
    {ENODEV, "Périphérique introuvable"},
    {ENOTDIR, "N’est pas un dossier"},
    {EISDIR, "Est un dossier"},
    {EINVAL, "Argument invalide"},
    {ENFILE, "Trop de fichiers ouverts sur le système"},
    {EMFILE, "Trop de fichiers ouverts"},
    {ENOTTY, "Opération inadaptée à ce fichier"},
    {ETXTBSY, "Fichier exécutable occupé"},
    {EFBIG, "Fichier trop volumineux"},
    {ENOSPC, "Plus de place sur le périphérique"},
    {ESPIPE, "Déplacement impossible dans ce fichier"},
    {EROFS, "Système de fichiers en lecture seule"},
    {EMLINK, "Trop de liens"},
    {EPIPE, "Tube rompu"},
    {ERANGE, "Valeur hors limites"},
    {EDEADLK, "Interblocage évité"},
    {ENAMETOOLONG, "Nom de fichier trop long"},
    {ENOLCK, "Aucun verrou disponible"},
    {ENOSYS, "Fonction non prise en charge par le système"},
    {ENOTEMPTY, "Le dossier n’est pas vide"},
    {ELOOP, "Trop de niveaux de liens symboliques"},
    {ENODATA, "Aucune donnée disponible"},
    {EOVERFLOW, "Valeur trop grande pour le type de données"},
    {EILSEQ, "Séquence d’octets invalide"},
    {ENOTSOCK, "N’est pas un socket"},
    {EOPNOTSUPP, "Opération non prise en charge"},
    {EADDRINUSE, "Adresse déjà utilisée"},
    {EADDRNOTAVAIL, "Adresse indisponible"},
    {ENETDOWN, "Le réseau est hors service"},
    {ENETUNREACH, "Réseau injoignable"},
    {ECONNABORTED, "Connexion abandonnée"},
    {ECONNRESET, "Connexion réinitialisée par le correspondant"},
    {ENOBUFS, "Plus de mémoire tampon disponible"},
    {ENOTCONN, "Le socket n’est pas connecté"},
    {ETIMEDOUT, "Délai d’attente dépassé"},
    {ECONNREFUSED, "Connexion refusée"},
    {EHOSTUNREACH, "Hôte injoignable"},
    {EALREADY, "Opération déjà en cours"},
    {EINPROGRESS, "Opération en cours"},
    {ESTALE, "Descripteur de fichier réseau périmé"},
    {EDQUOT, "Quota d’espace disque dépassé"},
    {ENOMEDIUM, "Aucun support dans le lecteur"},
    {ECANCELED, "Opération annulée"},
    {EPROTO, "Erreur de protocole"},
};

// Linear search through the table; if two rows shared a code, the first would win.
std::string system_message(int code) {
  for (const FrenchError& error : kFrenchErrors) {
    if (error.code == code) return std::string(error.text);
  }
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in `buffer`.
  std::string message = strerror_r(code, buffer, sizeof buffer);
  // Strips trailing blanks, tabs and line ends so the text sits right against the closing quote,
  // e.g. "Bad thing\n" becomes "Bad thing".
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '\t')) {
    message.pop_back();
  }
  // A system message "X" becomes "Erreur système « X »".
  return fmt::format("Erreur système « {} »", message);
}

}  // namespace

// On Linux, where ENOENT is 2, os_error_text(ENOENT) gives "Fichier ou dossier introuvable (os
// error 2)".
std::string os_error_text(int code) {
  return fmt::format("{} (os error {})", system_message(code), code);
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

// Lets a function returning std::expected<T, std::string> write return last_os_failure();
// directly.
std::unexpected<std::string> last_os_failure() {
  return std::unexpected(last_os_error_text());
}

}  // namespace talvo::platform
