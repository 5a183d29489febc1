#include "system/services_catalog.h"

#include "platform/unicode.h"

namespace talvo {

const std::array<OptimizerService, 17> optimizer_services = {{
    {"SysMain",
     "Précharge les applications en mémoire. Sur disque dur ou avec peu de mémoire, il fait "
     "tourner le disque en permanence."},
    {"WSearch",
     "Indexe vos fichiers pour la recherche Windows. Gros consommateur de disque ; sans lui, la "
     "recherche reste possible mais plus lente."},
    {"DiagTrack",
     "Télémétrie : envoie des données d'utilisation à Microsoft. Aucun effet sur vos logiciels."},
    {"dmwappushservice", "Acheminement de messages de télémétrie. Aucun effet sur vos logiciels."},
    {"WerSvc", "Rapports d'erreurs envoyés à Microsoft quand un programme plante."},
    {"PcaSvc", "Assistant de compatibilité des programmes : surveille les anciens logiciels."},
    {"Spooler", "Impression. Inutile si vous n'avez pas d'imprimante."},
    {"Fax", "Envoi et réception de fax."},
    {"MapsBroker", "Téléchargement des cartes hors connexion."},
    {"lfsvc", "Géolocalisation de l'ordinateur."},
    {"RetailDemo", "Mode démonstration des magasins."},
    {"wisvc", "Programme Windows Insider (versions d'essai de Windows)."},
    {"RemoteRegistry",
     "Modification du registre à distance : un risque de sécurité, à laisser arrêté."},
    {"XblAuthManager", "Connexion Xbox Live. Inutile si vous ne jouez pas sur ce PC."},
    {"XblGameSave", "Sauvegarde des jeux Xbox en ligne."},
    {"XboxNetApiSvc", "Réseau Xbox Live."},
    {"XboxGipSvc", "Accessoires Xbox (manettes)."},
}};

const OptimizerService* find_optimizer_service(std::string_view name) {
  for (const OptimizerService& service : optimizer_services) {
    if (platform::equals_ignore_ascii_case(service.name, name)) return &service;
  }
  return nullptr;
}

}  // namespace talvo
