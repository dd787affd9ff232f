// jumelor-cli: the window's two merges without a window. The help text below is the contract.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "base/phases.h"
#include "cli/console.h"
#include "cli/helpfacts.h"
#include "cli/run.h"
#include "os/os.h"
#include "text/codepage.h"

namespace {

constexpr const char* Usage = R"(Utilisation :
  jumelor-cli eleves --ent FICHIER --eleves FICHIER --sortie FICHIER [--champs DOSSIER] [--rapport FICHIER]
                     [--accepter LISTE]
  jumelor-cli profs  --ent FICHIER --profs FICHIER  --sortie FICHIER [--champs DOSSIER] [--rapport FICHIER]
                     [--accepter LISTE]
  jumelor-cli --help
)";

constexpr const char* Help = R"(jumelor-cli : fusionne le fichier des comptes ENT avec un export de Pronote, sans fenêtre.
La fusion, les messages et le fichier écrit sont ceux du programme Jumelor, octet pour octet.

Utilisation :
  jumelor-cli eleves --ent FICHIER --eleves FICHIER --sortie FICHIER [--champs DOSSIER] [--rapport FICHIER]
                     [--accepter LISTE]
  jumelor-cli profs  --ent FICHIER --profs FICHIER  --sortie FICHIER [--champs DOSSIER] [--rapport FICHIER]
                     [--accepter LISTE]
  jumelor-cli --help

Commandes :
  eleves  Fusion élèves et responsables : pour chaque élève de l'export EXP_ELEVE.txt, l'identifiant
          ENT de l'élève et ceux de ses responsables 1 à 5.
  profs   Fusion professeurs : pour chaque professeur de l'export EXP_PROFESSEUR.txt, son
          identifiant ENT.

Options :
  --ent FICHIER      Le fichier des identifiants ENT (ENT-Identifiants-xxxxxxx.csv).
  --eleves FICHIER   L'export des élèves de Pronote (commande eleves).
  --profs FICHIER    L'export des professeurs de Pronote (commande profs).
  --sortie FICHIER   Le fichier fusionné à écrire, « - » pour la sortie standard. Un fichier
                     existant est remplacé sans question, et seulement une fois le nouveau complet.
                     Un nom de fichier qui commence par « - » s'écrit @TIRET@-nom.
  --champs DOSSIER   Le dossier des fichiers de noms de champs noms_champs_ent.txt,
                     noms_champs_pronote.txt et noms_champs_pronote_profs.txt (un nom de colonne
                     par ligne). Par défaut : le dossier du programme. Tous trois sont lus.
  --rapport FICHIER  Écrit aussi une liste à vérifier (voir Rapport), « - » pour la sortie standard
                     (quand --sortie est un fichier). Ne change rien à la fusion. --sortie et
                     --rapport doivent nommer deux fichiers différents, et aucun des fichiers lus.
  --accepter LISTE   Complète la fusion avec les comptes qu'une liste à vérifier propose, sur les
                     lignes marquées « oui » dans sa dernière colonne, accepter (voir Accepter).
  -h, --help         Affiche cette aide.

Fusion :
  Les fichiers d'entrée sont en UTF-8, UTF-16 ou UTF-32 (avec ou sans marque) ou dans le jeu de
  caractères du système ; sur un système en UTF-8, un fichier sans marque qui n'est pas de l'UTF-8
  (un export Windows) est lu en Windows-1252. Leur première ligne nomme les colonnes, que les fichiers
  de noms de champs désignent ; les valeurs sont séparées par « ; », sans guillemets, et perdent leurs
  blancs autour.
  Chaque ligne de l'export reçoit le premier compte ENT, dans l'ordre du fichier ENT, de profil
  ELEVE (ENSEIGNANT pour les professeurs) qui porte ses prénom et nom. Les lettres a à z valent A à
  Z ; les accents comptent, la casse des lettres accentuées aussi (é n'est pas É), comme les blancs
  intérieurs et les traits d'union. Quand plusieurs comptes d'élève portent ces noms et que la 9e
  ligne de noms_champs_ent.txt nomme la colonne des dates de naissance du fichier ENT, l'élève reçoit
  celui d'entre eux qui porte sa date de naissance, s'il est le seul ; sinon le premier. Pour un élève trouvé,
  chacun des quatre comptes rattachés au sien (identifiant cherché sans égard à la casse@IDENTIFIANT@) va au
  premier des responsables 1 à 5 qui porte ses nom et prénom.
  Le fichier écrit a une ligne d'en-tête puis une ligne par ligne de l'export, dans l'ordre,
  trouvée ou non : valeurs séparées par « ; », sans guillemets, lignes terminées par CR LF, dans le
  jeu de caractères du système (@JEU@).

Rapport :
  Un fichier « ; » dans le même jeu de caractères, qui cite chaque ligne de l'export à vérifier,
  avec son numéro de ligne. La fusion reste stricte ; le rapport conseille. Colonnes :
    ligne, nom, prenom     la ligne de l'export et ses noms ;
    motif                  « sans compte ENT » ; « plusieurs comptes ENT » (homonymes : le premier
                           compte a été pris, les autres sont dans autres_comptes_ENT ; quand ni la
                           date de naissance ni les comptes rattachés au compte pris ne le confirment,
                           les homonymes rattachés aux responsables de l'élève, et pour un professeur
                           les autres homonymes, sont proposés sur les lignes suivantes) ;
                           « compte ENT d'une autre date de naissance » (le compte pris porte les
                           noms de l'élève mais pas sa date ; les comptes proches de sa date
                           suivent) ; « compte ENT sans identifiant » ; pour les élèves trouvés,
                           « responsable sans identifiant » (un responsable nommé dans l'export dont
                           l'identifiant est resté vide) et « rattachement remplacé » (un compte
                           rattaché inscrit à un responsable puis remplacé par un rattachement
                           suivant au même) ;
    responsable, nom_responsable, prenom_responsable
                           (élèves) le numéro 1 à 5 du responsable et ses noms dans l'export ;
    code                   le genre de ressemblance, fixe, pour filtrer dans un tableur ;
    compte_ENT, ligne_ENT, nom_ENT, prenom_ENT
                           le compte cité : son identifiant, sa ligne et ses noms dans le fichier ENT ;
    raison                 en clair : ce qui diffère, ou ce qui est arrivé au compte ;
    autres_comptes_ENT     les autres homonymes ; pour un responsable, les comptes rattachés à
                           l'élève qui ne sont allés à aucun responsable ;
    certitude              pour un compte proposé : « forte », « moyenne » ou « faible », et pourquoi ;
    accepter               vide : marquez-y « oui » les propositions que vous acceptez (voir Accepter).
  Les comptes proposés pour une ligne sans compte ENT sont ceux de son profil que désignent au moins
  deux indices concordants : le prénom, le nom, la date de naissance (quand la 9e ligne de
  noms_champs_ent.txt nomme la colonne des dates du fichier ENT : jj/mm/aaaa, j/m/aaaa ou aaaa-mm-jj)
  et, pour un élève, un compte rattaché à l'un des responsables que l'export lui donne. Chaque indice
  contraire en retire un : une autre date de naissance, des comptes rattachés qui sont ceux d'autres
  responsables, un compte déjà pris par une autre ligne. Un nom absent ou très différent ne laisse
  une proposition que si l'autre nom est le même. Les comptes sont ensuite classés comme on pèse des
  indices : un nom rare qui concorde compte plus qu'un nom courant, une lettre de travers dans un nom
  court moins que dans un nom long, la même date de naissance beaucoup. Trois au plus, du plus
  probable au moins probable ; à défaut, une ligne de code AUCUN : mieux vaut aucune proposition
  qu'une fausse. Un compte qu'une autre ligne a pris le dit (« compte déjà pris par la ligne N »).
  Quand le premier compte a les noms d'un autre compte proposé que rien ne départage, la raison le
  dit (« homonymes : même nom et prénom que le compte … ») : ce n'est pas une réponse. Une ligne
  « plusieurs comptes ENT » dont un seul homonyme a la date de naissance de l'élève le nomme. Un
  responsable sans identifiant est suivi de ceux des comptes rattachés à l'élève, allés à aucun
  responsable, dont le prénom est proche du sien (un autre prénom au même nom est un autre membre de
  la famille). Codes, du plus proche au moins proche (les noms comparés sans casse, sans accents, sans
  blancs, traits d'union ni apostrophes, œ, æ et ß écrits oe, ae et ss) :
    HOMONYME           mêmes nom et prénom : un autre homonyme que celui que la fusion a pris ;
    CASSE_ACCENT       seule la casse des lettres accentuées diffère (HÉLÈNE, Hélène) ;
    ACCENT             les accents (Helene, Hélène) ;
    SEPARATEUR         les espaces, traits d'union, apostrophes (Jean-Baptiste, Jean Baptiste ;
                       N'DIAYE, NDIAYE) ;
    LIGATURE           œ, æ, ß écrits oe, ae, ss (LECŒUR, LECOEUR) ;
    INVERSION          prénom et nom inversés ;
    INCLUS             un nom égal, l'autre contenu dans celui d'en face, mot pour mot (MARTIN,
                       MARTIN DUPONT ; Marie, Marie-Claire) ;
    FRAPPE             un nom égal, l'autre à une lettre fausse, manquante ou en trop près (BERNARD,
                       BERNAD ; Léna, Lina) ;
    LETTRES_INVERSEES  un nom égal, deux lettres voisines inversées dans l'autre (BERNARD, BERNADR) ;
    DEUX_LETTRES       un nom égal, deux lettres de travers dans l'autre (5 lettres ou plus) ;
    DEUX_NOMS          une lettre de travers dans le prénom et dans le nom ;
    DATE_PRENOM        même prénom et même date de naissance, nom différent ou absent ;
    DATE_NOM           même nom et même date de naissance, prénom différent ou absent ;
    DATE_PROCHE        même date de naissance, noms proches d'une autre façon ;
    RATTACHE_PRENOM    (responsable) même prénom qu'un compte rattaché à l'élève, nom différent ;
    AUCUN              aucun compte proposé.
  Exemple :
    20;BOUVIER;Clément;sans compte ENT;;;;FRAPPE;clement.bouvir;53;BOUVIR;Clément;une lettre de
    moins dans le nom de l'ENT, même date de naissance;;forte : prénom et nom proches, même date de
    naissance;
  (une seule ligne dans le fichier).

Accepter :
  Marquez « oui » dans la colonne accepter les lignes de la liste à vérifier dont vous acceptez le
  compte proposé (une ligne « sans compte ENT », « plusieurs comptes ENT », « compte ENT d'une autre
  date de naissance » ou « responsable sans identifiant » qui propose un compte), puis relancez la
  même fusion avec --accepter LISTE. La liste
  peut avoir été enregistrée de nouveau par un tableur : jeu de caractères quelconque, valeurs
  séparées par « ; », « , » ou des tabulations, entre guillemets ou non. Une ligne acceptée donne son
  compte à la ligne de l'export, dont les responsables sont alors cherchés parmi les comptes
  rattachés à ce compte, comme par la fusion ; une ligne de responsable donne au responsable le compte
  rattaché proposé. Un compte n'est jamais donné à deux lignes. Une ligne marquée qui ne correspond
  plus aux fichiers (ses noms ont changé dans l'export, son compte a disparu du fichier ENT ou est
  déjà celui d'une autre ligne, sa ligne n'existe plus) arrête tout, avec un message qui la nomme et
  dit ce qui diffère : rien n'est écrit. Avec --rapport, la liste écrite porte « oui » sur les lignes
  acceptées.

Messages :
  Sur la sortie d'erreur, un par ligne. Après une fusion réussie, une ligne de bilan : lignes
  écrites, lignes avec un identifiant ENT, lignes dont le compte ENT n'a pas d'identifiant (s'il y
  en a), lignes sans compte ENT (avec --rapport : dont combien ont un compte proche) et, pour les
  élèves, identifiants de responsables trouvés. @TERMINAL@, une fusion qui dure plus d'une
  seconde montre où elle en est. Les deux fichiers d'entrée sont lus en même temps : quand les deux
  échouent, le message est celui du fichier ENT. Quand la fusion est écrite mais pas le rapport, le
  message dit les deux.

Code de retour :
  0  la fusion est écrite ;
  1  un fichier de noms de champs, un fichier d'entrée, la sortie ou le rapport a échoué (le message
     dit lequel) ; un fichier déjà là n'est jamais laissé à moitié écrit ;
  2  arguments incorrects.
)";

// The help with this system's facts in place of its @NAMES@.
std::string SystemHelp() {
  const jumelor::THelpFacts& facts = jumelor::SystemHelpFacts();
  std::string text = Help;
  // Each pair is a marker and the words that take its place. With "./" for @TIRET@, "@TIRET@-nom"
  // becomes "./-nom".
  for (const auto& [name, value] : {std::pair{"@TIRET@", facts.DashNamePrefix}, std::pair{"@JEU@", facts.CodePage},
                                    std::pair{"@IDENTIFIANT@", facts.IdentifierComparison},
                                    std::pair{"@TERMINAL@", facts.Terminal}}) {
    const std::string_view marker = name;
    // The search resumes behind the inserted value, so the replacement is not scanned again and
    // the loop ends even if a value were to contain its own marker.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
      text.replace(at, marker.size(), value);
  }
  return text;
}

// Help and usage in the reader's encoding (the system's code page `cp`); the texts are written in UTF-8.
void Print(const jumelor::CodePage& cp, jumelor::os::Stream to, const std::string& utf8) {
  // A throwaway Console used only for its encoding choice. With progress off it starts no thread,
  // so it leaves nothing on the screen and its destructor has nothing to join.
  jumelor::Console(cp, false).Write(to, utf8);
}

// CLI11 says what went wrong in English; the user reads French.
std::string French(const CLI::ParseError& e) {
  // The result depends on the library's English wording, so a new CLI11 release can change which
  // French sentence comes out. Whatever is not recognised falls through to the general message at
  // the end.
  const std::string what = e.what();
  // Messages about one option start with its name: "--ent: ...".
  const std::string option = what.rfind("--", 0) == 0 ? what.substr(0, what.find(':')) : std::string();
  // CLI11 raises ArgumentMismatch both for an option without its value and for one given too
  // often; only the word "missing" in its text tells the two apart. "--ent: 1 required TEXT
  // missing" gives "l'option --ent attend une valeur."
  if (e.get_name() == "ArgumentMismatch" && !option.empty())
    return what.find("missing") != std::string::npos ? "l'option " + option + " attend une valeur."
                                                     : "l'option " + option + " est donnée plusieurs fois.";
  return "arguments incorrects.";
}

// Replaces the help that CLI11 would assemble from the declared options, so the library's own help
// path gives the same text as SystemHelp.
class HelpFormatter : public CLI::Formatter {
public:
  std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override { return SystemHelp(); }
};

}  // namespace

int jumelor::os::ProgramMain(const std::vector<std::string>& args) {
  PrepareCommandLineProcess(args);
  if (GetEnv("JUMELOR_TEMPS")) jumelor::phases::Enable();
  // The code page of all data text and of what the console reads, asked once.
  const jumelor::CodePage& cp = jumelor::SystemCodePage();
  const auto UsageError = [&cp](const std::string& what) {
    Print(cp, Stream::Err, "jumelor-cli : " + what + "\n" + Usage + "Détails : jumelor-cli --help\n");
    return jumelor::ExitUsage;
  };

  jumelor::TRunOptions o;
  std::string pronoteStudents, pronoteTeachers, fields, report, accept;

  CLI::App app{"jumelor-cli", "jumelor-cli"};
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "Affiche cette aide.");
  app.allow_extras();
  CLI::App* eleves = app.add_subcommand("eleves", "Fusion élèves et responsables");
  CLI::App* profs = app.add_subcommand("profs", "Fusion professeurs");
  for (CLI::App* sub : {eleves, profs}) {
    sub->allow_extras();
    sub->add_option("--ent", o.Ent);
    sub->add_option("--sortie", o.Output);
    sub->add_option("--champs", fields);
    sub->add_option("--rapport", report);
    sub->add_option("--accepter", accept);
  }
  eleves->add_option("--eleves", pronoteStudents);
  profs->add_option("--profs", pronoteTeachers);

  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    Print(cp, Stream::Out, SystemHelp());
    return jumelor::ExitOk;
  } catch (const CLI::ParseError& e) {
    return UsageError(French(e));
  }

  if (eleves->parsed() && profs->parsed()) return UsageError("une seule commande à la fois : eleves ou profs.");
  CLI::App* chosen = eleves->parsed() ? eleves : profs->parsed() ? profs : nullptr;
  if (chosen == nullptr) {
    const auto extra = app.remaining();
    return UsageError(extra.empty() ? "indiquez la commande : eleves ou profs."
                                    : "commande inconnue : " + extra.front() + " (eleves ou profs).");
  }
  // The parser gives an option the next word even when it is another option: "--rapport --ent a".
  for (const CLI::Option* opt : chosen->get_options()) {
    for (const std::string& value : opt->results())
      if (value.size() > 1 && value[0] == '-')
        return UsageError("l'option " + opt->get_name() + " attend une valeur, pas « " + value +
                          " » (un fichier dont le nom commence par « - » s'écrit " +
                          std::string(jumelor::SystemHelpFacts().DashNamePrefix) + value + ").");
  }

  std::vector<std::string> extra = app.remaining();
  const auto more = chosen->remaining();
  extra.insert(extra.end(), more.begin(), more.end());
  if (!extra.empty()) return UsageError("argument inattendu : " + extra.front() + ".");

  const bool students = chosen == eleves;
  o.Kind = students ? jumelor::TMergeKind::Students : jumelor::TMergeKind::Teachers;
  o.Pronote = students ? pronoteStudents : pronoteTeachers;
  const std::string pronoteOption = students ? "--eleves" : "--profs";
  for (const auto& [name, value] : {std::pair{std::string("--ent"), &o.Ent}, std::pair{pronoteOption, &o.Pronote},
                                    std::pair{std::string("--sortie"), &o.Output}}) {
    if (chosen->count(name) == 0)
      return UsageError("l'option " + name + " FICHIER est obligatoire pour la commande " + chosen->get_name() + ".");
    if (value->empty()) return UsageError("l'option " + name + " attend un nom de fichier.");
  }
  if (chosen->count("--champs") > 0) o.Fields = fields;
  if (chosen->count("--rapport") > 0) {
    if (report.empty()) return UsageError("l'option --rapport attend un nom de fichier.");
    o.Report = report;
  }
  if (chosen->count("--accepter") > 0) {
    if (accept.empty()) return UsageError("l'option --accepter attend un nom de fichier.");
    o.Accept = accept;
  }
  o.ExeName = ExecutablePath();
  if (o.ExeName.empty()) o.ExeName = args.empty() ? "jumelor-cli" : args.front();
  if (const auto refused = jumelor::RefusedOutputs(o, cp)) return UsageError(*refused);

  jumelor::Console console(cp, IsTerminal(Stream::Err));
  const int status = jumelor::RunMerge(o, console, cp);
  if (jumelor::phases::Enabled()) {
    jumelor::phases::Mark("libération");
    WriteBytes(Stream::Err, jumelor::phases::Report());
  }
  return status;
}
