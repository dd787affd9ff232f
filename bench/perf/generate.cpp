// jumelor-gen: writes a realistic, seeded set of inputs at any scale: an ENT identifiers file (UTF-8
// with a mark, about 3 accounts per student: students, guardians, teachers, staff, former students)
// and the two Pronote exports (Windows-1252, CR LF, with the extra columns real exports carry).
//
// The same seed and scale always give the same bytes. The data carries the faults real files have, at
// rates of a few percent: students and guardians without an account, homonyms, names whose accents
// the ENT dropped, links written in other letter case or pointing at deleted accounts.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// splitmix64: simple, portable, and the same sequence everywhere (the standard distributions are not).
class Rng {
public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  // Skewed towards the front of a list: common names are common.
  std::size_t Skewed(std::size_t n) {
    double u = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
    return std::min(n - 1, static_cast<std::size_t>(u * u * static_cast<double>(n)));
  }
  bool Chance(double p) { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0) < p; }

private:
  std::uint64_t s_;
};

constexpr std::array kSurnames = {
    "MARTIN", "BERNARD", "THOMAS", "PETIT", "ROBERT", "RICHARD", "DURAND", "DUBOIS", "MOREAU",
    "LAURENT", "SIMON", "MICHEL", "LEFEBVRE", "LEROY", "ROUX", "DAVID", "BERTRAND", "MOREL",
    "FOURNIER", "GIRARD", "BONNET", "DUPONT", "LAMBERT", "FONTAINE", "ROUSSEAU", "VINCENT", "MULLER",
    "LEFÈVRE", "FAURE", "ANDRÉ", "MERCIER", "BLANC", "GUÉRIN", "BOYER", "GARNIER", "CHEVALIER",
    "FRANÇOIS", "LEGRAND", "GAUTHIER", "GARCIA", "PERRIN", "ROBIN", "CLÉMENT", "MORIN", "NICOLAS",
    "HENRY", "ROUSSEL", "MATHIEU", "GAUTIER", "MASSON", "MARCHAND", "DUVAL", "DENIS", "DUMONT",
    "MARIE", "LEMAIRE", "NOËL", "MEYER", "DUFOUR", "MEUNIER", "BRUN", "BLANCHARD", "GIRAUD", "JOLY",
    "RIVIÈRE", "LUCAS", "BRUNET", "GAILLARD", "BARBIER", "ARNAUD", "MARTINEZ", "GÉRARD", "ROCHE",
    "RENARD", "SCHMITT", "ROY", "LEROUX", "COLIN", "VIDAL", "CARON", "PICARD", "ROGER", "FABRE",
    "AUBERT", "LEMOINE", "RENAUD", "DUMAS", "LACROIX", "OLIVIER", "PHILIPPE", "BOURGEOIS", "PIERRE",
    "BENOÎT", "REY", "LECLERC", "PAYET", "ROLLAND", "LECLERCQ", "GUILLAUME", "LECOMTE", "LÓPEZ",
    "JEAN", "DUPUY", "GUILLOT", "HUBERT", "BERGER", "CARPENTIER", "SANCHEZ", "DUPUIS", "MOULIN",
    "LOUIS", "DESCHAMPS", "HUET", "VASSEUR", "PEREZ", "BOUCHER", "FLEURY", "ROYER", "KLEIN",
    "JACQUET", "ADAM", "PARIS", "POIRIER", "MARTY", "AUBRY", "GUYOT", "CARRÉ", "CHARLES", "RENAULT",
    "CHARPENTIER", "MÉNARD", "MAILLARD", "BARON", "BERTIN", "BAILLY", "HERVÉ", "SCHNEIDER",
    "FERNANDEZ", "LE GALL", "COLLET", "LÉGER", "BOUVIER", "JULIEN", "PRÉVOST", "MILLET", "PERROT",
    "DANIEL", "LE ROUX", "COUSIN", "GERMAIN", "BRETON", "BESSON", "LANGLOIS", "RÉMY", "LE GOFF",
    "PELLETIER", "LÉVÊQUE", "PERRIER", "LEBLANC", "BARRÉ", "LEBRUN", "MARCHAL", "WEBER", "MALLET",
    "HAMON", "BOULANGER", "JACOB", "MONNIER", "MICHAUD", "RODRIGUEZ", "GUICHARD", "GILLET",
    "ÉTIENNE", "GRONDIN", "POULAIN", "TESSIER", "CHEVALLIER", "COLLIN", "CHAUVIN", "DA SILVA",
    "BOUCHET", "GAY", "LEMAÎTRE", "BENARD", "MARÉCHAL", "HUMBERT", "REYNAUD", "ANTOINE", "HOARAU",
    "PERRET", "BARTHÉLEMY", "CORDIER", "PICHON", "LEJEUNE", "GILBERT", "LAMY", "DELAUNAY", "PASQUIER",
    "CARLIER", "LAPORTE", "N'DIAYE", "DIALLO", "TRAORÉ", "NGUYEN", "LECŒUR", "DE LA FONTAINE",
    "D'ALMEIDA", "SAINT-MARTIN", "LE BIHAN", "DIOP", "BENSAÏD", "KOWALSKI", "ÇELIK", "YILMAZ"};

// Syllables for the long tail of rarer surnames.
constexpr std::array kStems = {"BER", "CHA", "DEL", "FOR", "GAR", "HÉR", "JOU", "LAB", "MAR", "NOI",
                               "PEL", "QUÉ", "RAB", "SAL", "TRÉ", "VAL", "BOU", "COR", "DUR", "FÉL",
                               "GRO", "LOR", "MON", "PAR", "ROS", "TOU", "VIL", "BEAU", "CHÂ", "LAF",
                               "MAU", "PONT", "ROCH", "SAU", "THI", "VIGN", "BAR", "CAZ", "ESC", "GOD"};
constexpr std::array kEndings = {"ON", "AND", "ET", "EAU", "IER", "IN", "OT", "AUD", "ARD", "OUX",
                                 "ELLE", "ÈRE", "ERT", "AT", "IÉ", "EL", "ENS", "AC", "AS", "OIS",
                                 "ANT", "ÉE", "ILLE", "OUR", "ERON", "AIN", "IOL", "ÇON", "ÈS", "IC"};
constexpr std::array kPrefixes = {"", "", "", "", "", "", "", "", "LE ", "DE ", "DU ", "LA ", "DE LA ",
                                  "DES ", "SAINT-"};

constexpr std::array kGirls = {
    "Léa", "Emma", "Chloé", "Inès", "Manon", "Jade", "Louise", "Lola", "Zoé", "Camille", "Sarah",
    "Lina", "Clara", "Anaïs", "Eva", "Léna", "Julia", "Romane", "Juliette", "Lucie", "Noémie", "Maëlys",
    "Océane", "Mathilde", "Ambre", "Alice", "Rose", "Anna", "Margaux", "Elsa", "Agathe", "Héloïse",
    "Éloïse", "Aïssatou", "Maïwenn", "Capucine", "Salomé", "Apolline", "Charlotte", "Justine",
    "Marie-Lou", "Anne-Sophie", "Lou-Ann", "Yasmine", "Fatoumata", "Mélissa", "Célia", "Clémence",
    "Pauline", "Laura", "Marion", "Élise", "Gaëlle", "Solène", "Nour", "Aya", "Inaya", "Mya", "Thaïs",
    "Ophélie", "Constance", "Bérénice", "Zélie", "Garance", "Adèle", "Victoire", "Maëlle", "Nolwenn"};
constexpr std::array kBoys = {
    "Lucas", "Hugo", "Louis", "Nathan", "Gabriel", "Jules", "Arthur", "Raphaël", "Léo", "Adam",
    "Ethan", "Paul", "Maël", "Tom", "Noah", "Théo", "Sacha", "Mathis", "Nolan", "Enzo", "Timothée",
    "Baptiste", "Clément", "Maxime", "Alexandre", "Antoine", "Valentin", "Mathéo", "Noé", "Aurélien",
    "Jean-Baptiste", "Pierre-Louis", "Marc-Antoine", "Kévin", "Jérémy", "Benoît", "Loïc", "Gaël",
    "Yanis", "Mohamed", "Ibrahima", "Moussa", "Rayan", "Ilyes", "Bastien", "Corentin", "Titouan",
    "Élie", "Côme", "Anatole", "Évan", "Joachim", "Quentin", "Romain", "Thibault", "Victor", "Eliott",
    "Malo", "Aloïs", "Gaspard", "Léandre", "Achille", "Oscar", "Sylvain", "Raphaël-José", "João"};
constexpr std::array kMothers = {
    "Sophie", "Nathalie", "Isabelle", "Sandrine", "Céline", "Stéphanie", "Aurélie", "Émilie",
    "Virginie", "Caroline", "Valérie", "Julie", "Élodie", "Karine", "Delphine", "Laetitia", "Marie",
    "Anne", "Christelle", "Séverine", "Audrey", "Hélène", "Agnès", "Camille", "Fatou", "Marie-Claire",
    "Anne-Laure", "Cécile", "Magali", "Véronique", "Béatrice", "Lucía", "Françoise", "Mélanie",
    "Jacqueline", "Nadège", "Gwenaëlle", "Maryse", "Rachida", "Ngoc Anh"};
constexpr std::array kFathers = {
    "Julien", "Nicolas", "Sébastien", "Stéphane", "Christophe", "Olivier", "David", "Frédéric",
    "Laurent", "Thomas", "Pierre", "Jérôme", "Vincent", "Guillaume", "Cédric", "Marc", "Éric", "Franck",
    "Fabrice", "Arnaud", "Benoît", "Grégory", "Yannick", "Philippe", "Henri", "Antonio", "Jean-Michel",
    "Jean-François", "Mickaël", "Gérard", "Hervé", "Thierry", "Loïc", "Mamadou", "Karim", "Joël",
    "François-Xavier", "Rémi", "Pascal", "Didier"};
constexpr std::array kClasses = {"6", "5", "4", "3"};
constexpr std::array kSubjects = {"MATHÉMATIQUES", "LETTRES MODERNES", "HISTOIRE-GÉOGRAPHIE", "ANGLAIS",
                                  "ESPAGNOL", "ALLEMAND", "SCIENCES PHYSIQUES", "SVT",
                                  "ÉDUCATION PHYSIQUE ET SPORTIVE", "TECHNOLOGIE", "ARTS PLASTIQUES",
                                  "ÉDUCATION MUSICALE", "DOCUMENTATION", "LATIN"};
constexpr std::array kJobs = {"Employé administratif", "Cadre", "Ouvrier qualifié", "Enseignant",
                              "Infirmière", "Artisan", "Commerçant", "Agriculteur exploitant",
                              "Sans profession", "Profession libérale", "Technicien", "Retraité"};
constexpr std::array kLanguages = {"ANGLAIS LV1", "ESPAGNOL LV2", "ALLEMAND LV2", "ITALIEN LV2"};
constexpr std::array kStreets = {"rue de la République", "avenue Jean-Jaurès", "rue Victor-Hugo",
                                 "place de l'Église", "chemin des Écoliers", "allée des Tilleuls",
                                 "boulevard Gambetta", "impasse du Château", "rue Pasteur",
                                 "route de Nantes", "rue des Peupliers", "quai Saint-Cyr"};
constexpr std::array kTowns = {"RENNES", "SAINT-MALO", "VITRÉ", "FOUGÈRES", "DINARD", "CESSON-SÉVIGNÉ",
                               "BRUZ", "PACÉ", "CHÂTEAUGIRON", "LE RHEU", "BÉCHEREL", "LIFFRÉ"};

// Upper-cases a UTF-8 French name, accented letters included (as Pronote and most ENTs store names).
std::string Upper(std::string_view s) {
  static const std::array<std::pair<std::string_view, std::string_view>, 19> kAccents = {{
      {"é", "É"}, {"è", "È"}, {"ê", "Ê"}, {"ë", "Ë"}, {"à", "À"}, {"â", "Â"}, {"ç", "Ç"},
      {"î", "Î"}, {"ï", "Ï"}, {"ô", "Ô"}, {"ö", "Ö"}, {"û", "Û"}, {"ù", "Ù"}, {"ü", "Ü"},
      {"œ", "Œ"}, {"ó", "Ó"}, {"í", "Í"}, {"ã", "Ã"}, {"æ", "Æ"}}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    for (auto& [lo, up] : kAccents) {
      if (s.substr(i, lo.size()) == lo) {
        out += up;
        i += lo.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    char c = s[i++];
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return out;
}

// Drops accents, as some ENT feeds do: the names then no longer match the export's.
std::string Unaccent(std::string_view s) {
  static const std::array<std::pair<std::string_view, std::string_view>, 36> kMap = {{
      {"é", "e"}, {"è", "e"}, {"ê", "e"}, {"ë", "e"}, {"à", "a"}, {"â", "a"}, {"ç", "c"}, {"î", "i"},
      {"ï", "i"}, {"ô", "o"}, {"ö", "o"}, {"û", "u"}, {"ù", "u"}, {"ü", "u"}, {"œ", "oe"}, {"ó", "o"},
      {"í", "i"}, {"ã", "a"}, {"É", "E"}, {"È", "E"}, {"Ê", "E"}, {"Ë", "E"}, {"À", "A"}, {"Â", "A"},
      {"Ç", "C"}, {"Î", "I"}, {"Ï", "I"}, {"Ô", "O"}, {"Ö", "O"}, {"Û", "U"}, {"Ù", "U"}, {"Ü", "U"},
      {"Œ", "OE"}, {"Ó", "O"}, {"Í", "I"}, {"Ã", "A"}}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    for (auto& [from, to] : kMap) {
      if (s.substr(i, from.size()) == from) {
        out += to;
        i += from.size();
        done = true;
        break;
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

// Lower-case ASCII, letters and digits only: the stuff identifiers are made of.
std::string Slug(std::string_view s) {
  std::string out;
  for (char c : Unaccent(s)) {
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c + 32);
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// UTF-8 to Windows-1252 for the characters this generator writes (Latin-1 plus œ, Œ, €, ’).
std::string ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = b;
    std::size_t len = 1;
    if (b >= 0xE0) {
      cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
    } else if (b >= 0xC0) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
    }
    i += len;
    if (cp < 0x100) out += static_cast<char>(cp);
    else if (cp == 0x153) out += '\x9C';
    else if (cp == 0x152) out += '\x8C';
    else if (cp == 0x20AC) out += '\x80';
    else if (cp == 0x2019) out += '\x92';
    else throw std::logic_error("character outside Windows-1252 in the generator's lists");
  }
  return out;
}

struct Person {
  std::string Last, First;
};

struct Guardian {
  Person Names;
  std::string Link;   // "Père", "Mère", "Tuteur"...
  std::string Id;     // ENT identifier, empty when the guardian has no account
  std::string Street, Postcode, Town, Phone, HomePhone, Job, Mail;
};

struct Student {
  Person Names;
  char Sex = 'F';
  std::string Birth, Class, Regime, Ine, Entry, Languages, Option;
  std::size_t Family = 0;
  std::string Id;  // empty: no ENT account
};

class Generator {
public:
  Generator(std::size_t students, std::uint64_t seed)
      : target_(students), rng_(seed), nearRng_(seed ^ 0x5EED0F7EA5ull), birthRng_(seed ^ 0xB1A7D47E5ull) {}

  // The ENT file with a "Date de naissance" column after the names, written yyyy-mm-dd as some ENTs
  // do (Pronote writes dd/mm/yyyy): a student's the export's, a former student's drawn, now and then
  // none; the other accounts have none. Drawn apart from the rest, which stays the same.
  void Births() { births_ = true; }

  // `percent` of the students missed by the merge instead of the usual 3 % without an account: half of
  // them without an account, half with an account whose names the ENT spells a little otherwise (a
  // near miss of one of the kinds the review list names). Drawn apart from the rest, which stays the
  // same bytes as without it.
  void Missed(double percent) {
    noAccount_ = percent / 200;
    nearMiss_ = percent / 200;
  }

  void Run(const std::filesystem::path& dir) {
    MakePeople();
    WriteStudents(dir / "EXP_ELEVE.txt");
    WriteTeachers(dir / "EXP_PROFESSEUR.txt");
    WriteEnt(dir / "ENT-Identifiants-0350012.csv");
  }

private:
  std::string Surname() {
    std::string s;
    // The most common names make up a small share of a population; most names are rare.
    if (rng_.Chance(0.10)) {
      s = kSurnames[rng_.Skewed(kSurnames.size())];
    } else {
      s = kPrefixes[rng_.Below(kPrefixes.size())];
      s += kStems[rng_.Below(kStems.size())];
      if (rng_.Chance(0.2)) s += kStems[rng_.Below(kStems.size())];
      s += kEndings[rng_.Below(kEndings.size())];
      if (rng_.Chance(0.6)) s += kEndings[rng_.Below(kEndings.size())];
    }
    return s;
  }
  template <std::size_t N>
  std::string Pick(const std::array<const char*, N>& list) {
    std::string name = list[rng_.Below(N)];
    // Now and then a second given name joined by a hyphen, as civil records allow.
    if (rng_.Chance(0.15)) name += std::string("-") + list[rng_.Below(N)];
    return name;
  }
  std::string Digits(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + rng_.Below(10));
    return s;
  }
  std::string Date(int yearFrom, int years) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", static_cast<int>(1 + rng_.Below(28)),
                  static_cast<int>(1 + rng_.Below(12)), yearFrom + static_cast<int>(rng_.Below(static_cast<std::size_t>(years))));
    return buf;
  }
  // A date of the other draws, so that they stay as they were.
  std::string BirthDate(int yearFrom, int years) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", static_cast<int>(1 + birthRng_.Below(28)),
                  static_cast<int>(1 + birthRng_.Below(12)),
                  yearFrom + static_cast<int>(birthRng_.Below(static_cast<std::size_t>(years))));
    return buf;
  }
  // dd/mm/yyyy as yyyy-mm-dd.
  static std::string Iso(const std::string& d) { return d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2); }
  std::string Clock() {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(rng_.Below(24)), static_cast<int>(rng_.Below(60)));
    return buf;
  }
  // Identifiers look like "lea.martin", with a number from the second account of a name on.
  std::string NewId(const Person& p) {
    std::string base = Slug(p.First) + "." + Slug(p.Last);
    int n = ids_[base]++;
    return n == 0 ? base : base + std::to_string(n);
  }
  Guardian NewGuardian(const std::string& last, bool mother) {
    Guardian g;
    g.Names = {last, mother ? Pick(kMothers) : Pick(kFathers)};
    g.Link = mother ? "Mère" : "Père";
    g.Street = std::to_string(1 + rng_.Below(120)) + " " + kStreets[rng_.Below(kStreets.size())];
    g.Postcode = "35" + Digits(3);
    g.Town = kTowns[rng_.Skewed(kTowns.size())];
    g.Phone = "06" + Digits(8);
    g.HomePhone = "02" + Digits(8);
    g.Job = kJobs[rng_.Skewed(kJobs.size())];
    g.Mail = Slug(g.Names.First) + "." + Slug(g.Names.Last) + Digits(2) + "@courriel.fr";
    return g;
  }

  void MakePeople() {
    // Families of one to three children share their guardians.
    while (students_.size() < target_) {
      std::size_t family = families_.size();
      std::vector<Guardian> gs;
      std::string fatherLast = Surname();
      double r = static_cast<double>(rng_.Below(1000)) / 1000.0;
      if (r < 0.12) {  // one guardian
        bool mother = rng_.Chance(0.7);
        gs.push_back(NewGuardian(mother && rng_.Chance(0.5) ? Surname() : fatherLast, mother));
      } else {
        gs.push_back(NewGuardian(fatherLast, false));
        gs.push_back(NewGuardian(rng_.Chance(0.45) ? fatherLast : Surname(), true));
        if (rng_.Chance(0.05)) {  // step-parents or grandparents as guardians 3 and 4
          gs.push_back(NewGuardian(fatherLast, true));
          gs.back().Link = "Grand-mère";
          if (rng_.Chance(0.4)) {
            gs.push_back(NewGuardian(fatherLast, false));
            gs.back().Link = "Grand-père";
          }
        }
        if (rng_.Chance(0.5)) std::swap(gs[0], gs[1]);  // either parent may be guardian 1
      }
      if (rng_.Chance(0.001)) {  // a fifth guardian: a foster family, rare
        while (gs.size() < 4) gs.push_back(NewGuardian(fatherLast, rng_.Chance(0.5)));
        gs.push_back(NewGuardian(Surname(), true));
        gs.back().Link = "Famille d'accueil";
      }
      for (auto& g : gs)
        if (!rng_.Chance(0.08)) g.Id = NewId(g.Names);  // 8% of guardians never activated an account
      families_.push_back(std::move(gs));

      std::size_t children = rng_.Chance(0.80) ? 1 : (rng_.Chance(0.8) ? 2 : 3);
      std::string last = families_.back()[0].Names.Last;
      if (rng_.Chance(0.04)) last += "-" + Surname();  // double-barrelled name
      for (std::size_t c = 0; c < children && students_.size() < target_; ++c) {
        Student s;
        s.Sex = rng_.Chance(0.5) ? 'F' : 'M';
        s.Names = {last, s.Sex == 'F' ? Pick(kGirls) : Pick(kBoys)};
        s.Birth = Date(2009, 4);
        s.Class = std::string(kClasses[rng_.Below(kClasses.size())]) + static_cast<char>('A' + rng_.Below(8));
        s.Regime = rng_.Chance(0.7) ? "Demi-pensionnaire" : (rng_.Chance(0.8) ? "Externe" : "Interne");
        s.Ine = Digits(9) + static_cast<char>('A' + rng_.Below(26)) + static_cast<char>('A' + rng_.Below(26));
        s.Entry = Date(2019, 5);
        s.Languages = std::string(kLanguages[0]) + ";" + kLanguages[1 + rng_.Below(kLanguages.size() - 1)];
        s.Option = rng_.Chance(0.2) ? "LATIN" : (rng_.Chance(0.1) ? "SECTION SPORTIVE" : "");
        s.Family = family;
        if (!rng_.Chance(noAccount_)) s.Id = NewId(s.Names);  // new arrivals have no account yet
        students_.push_back(std::move(s));
      }
    }
    // Last year's leavers keep their accounts, and their guardians theirs, until the ENT is purged.
    std::size_t former = target_ * 15 / 100;
    for (std::size_t i = 0; i < former; ++i) {
      Person p{Surname(), rng_.Chance(0.5) ? Pick(kGirls) : Pick(kBoys)};
      Former f{p, NewId(p), {}};
      f.Parents.push_back(NewGuardian(p.Last, false));
      if (rng_.Chance(0.8)) f.Parents.push_back(NewGuardian(rng_.Chance(0.5) ? p.Last : Surname(), true));
      for (auto& g : f.Parents) g.Id = NewId(g.Names);
      formerStudents_.push_back(std::move(f));
    }
    for (std::size_t i = 0; i < std::max<std::size_t>(1, target_ / 12); ++i) {
      bool woman = rng_.Chance(0.6);
      Person p{Surname(), woman ? Pick(kMothers) : Pick(kFathers)};
      teachers_.push_back({p, woman, rng_.Chance(0.05) ? std::string() : NewId(p)});
    }
    for (std::size_t i = 0; i < std::max<std::size_t>(1, target_ / 30); ++i) {
      Person p{Surname(), rng_.Chance(0.6) ? Pick(kMothers) : Pick(kFathers)};
      staff_.push_back({p, NewId(p)});
    }
  }

  // Pronote lists students by class, then name.
  void WriteStudents(const std::filesystem::path& path) {
    std::vector<std::size_t> order(students_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const Student& x = students_[a];
      const Student& y = students_[b];
      if (x.Class != y.Class) return x.Class < y.Class;
      if (x.Names.Last != y.Names.Last) return x.Names.Last < y.Names.Last;
      return x.Names.First < y.Names.First;
    });
    Out out(path);
    std::string h = "Nom;Prenom;Sexe;Date de naissance;Classe;Régime;INE;Langue vivante 1;Langue vivante 2;Option";
    for (int n = 1; n <= 2; ++n) {
      std::string k = " responsable " + std::to_string(n);
      h += ";Nom" + k + ";Prenom" + k + ";Lien de parenté" + k + ";Adresse" + k + ";Code postal" + k +
           ";Commune" + k + ";Tél. portable" + k + ";Tél. domicile" + k + ";Profession" + k + ";Courriel" + k;
    }
    for (int n = 3; n <= 5; ++n) h += ";Nom responsable " + std::to_string(n) + ";Prenom responsable " + std::to_string(n);
    h += ";Date d'entrée dans l'établissement";
    out.Line(ToCp1252(h), "\r\n");
    std::string line;
    for (std::size_t i : order) {
      const Student& s = students_[i];
      const auto& gs = families_[s.Family];
      line.clear();
      line += s.Names.Last + ";" + s.Names.First + ";" + s.Sex + ";" + s.Birth + ";" + s.Class + ";" + s.Regime + ";" + s.Ine +
              ";" + s.Languages + ";" + s.Option;
      for (std::size_t n = 0; n < 5; ++n) {
        const Guardian* g = n < gs.size() ? &gs[n] : nullptr;
        line += ";";
        if (g) line += Upper(g->Names.Last) + ";" + g->Names.First;
        else line += ";";
        if (n < 2) {
          if (g) line += ";" + g->Link + ";" + g->Street + ";" + g->Postcode + ";" + g->Town + ";" + g->Phone + ";" + g->HomePhone + ";" + g->Job + ";" + g->Mail;
          else line += ";;;;;;;;";
        }
      }
      line += ";" + s.Entry;
      out.Line(ToCp1252(line), "\r\n");
    }
    out.Close();
  }

  void WriteTeachers(const std::filesystem::path& path) {
    Out out(path);
    out.Line(ToCp1252("Civilité;Nom;Prenom;Date de naissance;Discipline;Courriel"), "\r\n");
    for (const auto& t : teachers_) {
      std::string line = std::string(t.Woman ? "Mme" : "M.") + ";" + Upper(t.Names.Last) + ";" + t.Names.First +
                         ";" + Date(1962, 35) + ";" + kSubjects[rng_.Below(kSubjects.size())] + ";" +
                         Slug(t.Names.First) + "." + Slug(t.Names.Last) + "@ac-rennes.fr";
      out.Line(ToCp1252(line), "\r\n");
    }
    out.Close();
  }

  // How an ENT writes a name: mostly in capitals like Pronote, some ASCII names in title case (letter
  // case of a..z never matters), and rarely with its accents dropped (which does).
  std::string EntLast(const std::string& last) {
    if (rng_.Chance(0.01)) return Unaccent(Upper(last));
    if (rng_.Chance(0.25) && Unaccent(last) == last) {
      std::string t = last;
      for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i] >= 'A' && t[i] <= 'Z' && t[i - 1] != ' ' && t[i - 1] != '-' && t[i - 1] != '\'') t[i] = static_cast<char>(t[i] + 32);
      return t;
    }
    return Upper(last);
  }
  std::string EntFirst(const std::string& first) {
    if (rng_.Chance(0.005)) {  // "Marie Claire" for "Marie-Claire", or accents lost
      std::string f = first;
      auto dash = f.find('-');
      return dash != std::string::npos ? f.replace(dash, 1, " ") : Unaccent(f);
    }
    return first;
  }
  std::string LinkText(const std::string& id) {
    if (rng_.Chance(0.02)) return Upper(id);  // another letter case: still found
    return id;
  }

  // Accounts come in creation order: families as they arrived, staff and teachers among them.
  void WriteEnt(const std::filesystem::path& path) {
    Out out(path);
    out.Raw("\xEF\xBB\xBF");
    out.Line(std::string("Etablissement;Identifiant;Profil;Prenom;Nom;") + (births_ ? "Date de naissance;" : "") +
                 "Classe;Rattachement 1;Rattachement 2;Rattachement 3;Rattachement 4;Courriel;Date de création;"
                 "Dernière connexion",
             "\r\n");
    const std::string uai = "0350012K";
    auto account = [&](const std::string& id, std::string_view profile, const Person& p, const std::string& cls,
                       const std::vector<std::string>& links, const std::string& mail, const std::string& date,
                       const std::string& born = {}) {
      std::string line = uai + ";" + id + ";" + std::string(profile) + ";" + EntFirst(p.First) + ";" + EntLast(p.Last);
      // Names are spelt otherwise below as the fields between the profile and the next ";".
      std::string tail = ";" + cls;
      if (births_) tail = ";" + (born.empty() || birthRng_.Chance(0.02) ? std::string() : Iso(born)) + tail;
      line += ";";  // the near misses below find the names between ";"
      if (profile == "ELEVE" && nearMiss_ > 0 && nearRng_.Chance(nearMiss_)) {
        // The names as written, spelt otherwise after the fact, so the main draws stay as they were.
        const std::size_t at = uai.size() + id.size() + profile.size() + 3;
        const std::size_t mid = line.find(';', at), end = line.find(';', mid + 1);
        std::string first = line.substr(at, mid - at), last = line.substr(mid + 1, end - mid - 1);
        NearMiss(first, last);
        line = line.substr(0, at) + first + ";" + last + line.substr(end);
      }
      line.pop_back();
      line += tail;
      for (std::size_t k = 0; k < 4; ++k) line += ";" + (k < links.size() ? links[k] : std::string());
      line += ";" + mail + ";" + date + ";" + (rng_.Chance(0.3) ? std::string() : Date(2023, 2) + " " + Clock());
      out.Line(line, "\r\n");
    };
    std::size_t t = 0, st = 0, fo = 0;
    std::vector<bool> written(families_.size(), false);
    for (std::size_t i = 0; i < students_.size(); ++i) {
      const Student& s = students_[i];
      const auto& gs = families_[s.Family];
      if (!s.Id.empty()) {
        std::vector<std::string> links;
        for (const auto& g : gs) {
          if (links.size() == 4) break;
          if (!g.Id.empty()) links.push_back(LinkText(g.Id));
          else if (rng_.Chance(0.3)) links.push_back(Slug(g.Names.First) + "." + Slug(g.Names.Last) + "-supprime");
        }
        if (links.size() > 1 && rng_.Chance(0.3)) std::swap(links[0], links[1]);
        account(s.Id, "ELEVE", s.Names, s.Class, links, "", Date(2019, 5), s.Birth);
      }
      if (!written[s.Family]) {
        written[s.Family] = true;
        for (const auto& g : gs)
          if (!g.Id.empty()) account(g.Id, "PARENT", g.Names, "", {s.Id}, g.Mail, Date(2019, 5));
      }
      // Interleave the other accounts evenly.
      while (t < teachers_.size() && t * students_.size() <= i * teachers_.size()) {
        const auto& te = teachers_[t++];
        if (!te.Id.empty()) account(te.Id, "ENSEIGNANT", te.Names, "", {}, te.Id + "@ac-rennes.fr", Date(2005, 18));
      }
      while (st < staff_.size() && st * students_.size() <= i * staff_.size()) {
        const auto& p = staff_[st++];
        account(p.Id, "PERSONNEL", p.Names, "", {}, p.Id + "@ac-rennes.fr", Date(2005, 18));
      }
      while (fo < formerStudents_.size() && fo * students_.size() <= i * formerStudents_.size()) {
        const auto& f = formerStudents_[fo++];
        std::vector<std::string> links;
        for (const auto& g : f.Parents) links.push_back(g.Id);
        account(f.Id, "ELEVE", f.Names, "3" + std::string(1, static_cast<char>('A' + fo % 8)), links, "", Date(2015, 4),
                births_ ? BirthDate(2006, 4) : std::string());
        for (const auto& g : f.Parents) account(g.Id, "PARENT", g.Names, "", {f.Id}, g.Mail, Date(2015, 4));
      }
    }
    out.Close();
  }

  // Names spelt a little otherwise, as an ENT feed or a typist does: letter case of accented letters,
  // accents, blanks and hyphens, a ligature, first and last names swapped, a second last name, a
  // letter left out or mistyped. Falls back to the last two when the others would change nothing.
  void NearMiss(std::string& first, std::string& last) {
    const std::string f = first, l = last;
    switch (nearRng_.Below(7)) {
      case 0: first = Upper(first); break;
      case 1: first = Unaccent(first); last = Unaccent(last); break;
      case 2:
        for (char& c : first) c = c == '-' ? ' ' : c;
        last.erase(std::remove_if(last.begin(), last.end(), [](char c) { return c == ' ' || c == '-' || c == '\''; }),
                   last.end());
        break;
      case 3:
        for (std::size_t at = last.find("Œ"); at != std::string::npos; at = last.find("Œ")) last.replace(at, 2, "OE");
        break;
      case 4: std::swap(first, last); break;
      case 5: last += " " + std::string(kSurnames[nearRng_.Below(kSurnames.size())]); break;
      default: break;
    }
    if (first != f || last != l) return;
    // A letter of the last name left out, or typed as its neighbour on the keyboard's row.
    std::vector<std::size_t> letters;
    for (std::size_t i = 1; i < last.size(); ++i)
      if (last[i] >= 'A' && last[i] <= 'Z') letters.push_back(i);
    if (letters.empty()) {
      std::swap(first, last);
      return;
    }
    const std::size_t i = letters[nearRng_.Below(letters.size())];
    if (last.size() >= 6 && nearRng_.Chance(0.5)) last.erase(i, 1);
    else last[i] = last[i] == 'Z' ? 'Y' : static_cast<char>(last[i] + 1);
  }

  // Buffered output that fails loudly.
  class Out {
  public:
    explicit Out(const std::filesystem::path& path) : path_(path), f_(std::fopen(path.c_str(), "wb")) {
      if (!f_) throw std::runtime_error("cannot create " + path.string());
      buf_.reserve(1 << 23);
    }
    ~Out() {
      if (f_) std::fclose(f_);
    }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    // Everything written, or an error naming the file.
    void Close() {
      Flush();
      std::FILE* f = f_;
      f_ = nullptr;
      if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path_.string());
    }
    void Raw(std::string_view s) { buf_ += s; }
    void Line(std::string_view s, std::string_view end) {
      buf_ += s;
      buf_ += end;
      if (buf_.size() > (1 << 23)) Flush();
    }

  private:
    void Flush() {
      if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size())
        throw std::runtime_error("cannot write " + path_.string());
      buf_.clear();
    }
    std::filesystem::path path_;
    std::FILE* f_;
    std::string buf_;
  };

  struct Teacher {
    Person Names;
    bool Woman;
    std::string Id;
  };
  struct Staff {
    Person Names;
    std::string Id;
  };
  struct Former {
    Person Names;
    std::string Id;
    std::vector<Guardian> Parents;
  };

  std::size_t target_;
  Rng rng_;
  Rng nearRng_;
  Rng birthRng_;
  bool births_ = false;
  double noAccount_ = 0.03;
  double nearMiss_ = 0;
  std::vector<std::vector<Guardian>> families_;
  std::vector<Student> students_;
  std::vector<Teacher> teachers_;
  std::vector<Staff> staff_;
  std::vector<Former> formerStudents_;
  std::unordered_map<std::string, int> ids_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Écrit un jeu de données réaliste : fichier ENT (UTF-8 avec marque) et exports Pronote "
               "(Windows-1252, CR LF). La même graine donne les mêmes octets."};
  std::size_t students = 1000;
  std::uint64_t seed = 1;
  std::string dir = ".";
  app.add_option("--eleves", students, "Nombre d'élèves")->check(CLI::PositiveNumber);
  app.add_option("--graine", seed, "Graine du générateur");
  app.add_option("--dossier", dir, "Dossier où écrire les trois fichiers")->check(CLI::ExistingDirectory);
  double missed = -1;
  app.add_option("--manques", missed,
                 "Pourcentage d'élèves que la fusion manque, moitié sans compte, moitié avec un compte aux noms "
                 "un peu autrement écrits (par défaut : 3 % sans compte)")
      ->check(CLI::Range(0.0, 100.0));
  bool births = false;
  app.add_flag("--naissances", births,
               "Une colonne « Date de naissance » dans le fichier ENT (aaaa-mm-jj), celle de l'export pour les "
               "élèves");
  CLI11_PARSE(app, argc, argv);
  try {
    Generator g(students, seed);
    if (missed >= 0) g.Missed(missed);
    if (births) g.Births();
    g.Run(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "jumelor-gen : %s\n", e.what());
    return 1;
  }
  return 0;
}
