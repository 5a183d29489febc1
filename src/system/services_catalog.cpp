/*
 * Holds a fixed table of service units that the optimiser can offer to stop, each with a French
 * description for the user, and looks a unit up in it by name.
 */
#include "system/services_catalog.h"

#include "platform/base/unicode.h"

namespace talvo {

// Adding an entry means raising the array size to match, or the initialiser fails to compile.
const std::array<OptimizerService, 15> optimizer_services = {{
    {"cups-browsed.service",
     "Recherche les imprimantes partagées sur le réseau et les ajoute d'elles-mêmes. Inutile si "
     "vous n'imprimez pas en réseau."},
    {"cups.service", "Impression. Inutile si vous n'avez pas d'imprimante."},
    {"bluetooth.service",
     "Bluetooth. Inutile si vous n'utilisez ni casque, ni souris, ni clavier sans fil Bluetooth."},
    {"ModemManager.service",
     "Modems 3G/4G et cartes SIM. Inutile sans clé ou carte de réseau mobile."},
    {"avahi-daemon.service",
     "Annonce et découverte des appareils du réseau local (imprimantes, partages). Souvent "
     "inutile sur un poste seul."},
    {"speech-dispatcher.service",
     "Synthèse vocale. Inutile si vous n'utilisez pas de lecteur d'écran."},
    {"apport.service", "Rapports d'erreurs préparés quand un programme plante."},
    {"whoopsie.service",
     "Envoi des rapports d'erreurs à l'éditeur du système. Aucun effet sur vos logiciels."},
    {"kerneloops.service", "Envoi des rapports d'erreurs du noyau. Aucun effet sur vos logiciels."},
    {"geoclue.service", "Géolocalisation de l'ordinateur."},
    {"saned.service", "Partage des scanners sur le réseau. Inutile sans scanner partagé."},
    {"pcscd.service", "Lecteurs de cartes à puce. Inutile sans lecteur de carte."},
    {"brltty.service", "Afficheurs braille. Inutile sans plage braille."},
    {"rpcbind.service", "Annuaire des partages NFS. Inutile sans partage de fichiers NFS."},
    {"snapd.service",
     "Magasin d'applications Snap. Inutile si vous n'installez aucune application Snap."},
}};

// Matching ignores ASCII case only, so "CUPS.service" finds cups.service, and the first match
// wins. The result points into the static table, or is null when no unit matches.
const OptimizerService* find_optimizer_service(std::string_view name) {
  for (const OptimizerService& service : optimizer_services) {
    if (platform::equals_ignore_ascii_case(service.name, name)) return &service;
  }
  return nullptr;
}

}  // namespace talvo
