// morvtoorb-genexport: writes synthetic export files in the old system's byte format, for
// measuring and for load tests.
//
//   morvtoorb-genexport --addresses N --vehicles M --seed S --out DIR
//
// DIR/DebiAddr    N address lines, 15 quoted fields each, CR LF
// DIR/DebiFzg     M vehicle lines, 6 quoted fields each, CR LF
// DIR/handmade.sql  the Orb addresses entered by hand that already hold some export keys
//                   (UTF-8, for the sqlite3 shell on a fresh database)
//
// The same arguments give the same bytes on every machine: the generator has a random
// source of its own instead of the library's, whose sequence may change between versions.

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace morv {

namespace {

// The export writes the German letters at their places in the DOS code pages 437/850.
struct DosLetter {
    const char* utf8;
    char dos;
};
constexpr DosLetter dosLetters[] = {
    {"ü", '\x81'}, {"ä", '\x84'}, {"ö", '\x94'}, {"Ä", '\x8E'},
    {"Ö", '\x99'}, {"Ü", '\x9A'}, {"ß", '\xE1'},
};

// The word lists are written in UTF-8 here; this turns them into the export's bytes.
QByteArray toDos(const char* utf8)
{
    QByteArray out;
    // The loop has no step of its own: either branch below moves p on, by two bytes for a table
    // letter and by one for anything else.
    for (const char* p = utf8; *p;) {
        bool replaced = false;
        for (const DosLetter& letter : dosLetters) {
            // p[1] is read only when p[0] matched a lead byte, so at the end of the text it is at
            // worst the terminating zero. The ü of "Müller", for example, is two bytes here and
            // leaves as the single byte 0x81.
            if (p[0] == letter.utf8[0] && p[1] == letter.utf8[1]) {
                out.append(letter.dos);
                p += 2;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // A letter missing from dosLetters stops a debug build here. A word with a new special
            // letter therefore needs a table entry first, in searchTerm's table as well.
            Q_ASSERT(static_cast<unsigned char>(*p) < 0x80);
            out.append(*p++);
        }
    }
    return out;
}

// The search term of the old system: upper case, the umlauts spelled out.
QByteArray searchTerm(const char* utf8)
{
    // "Müller" becomes "MUELLER" and "Groß" becomes "GROSS", so a search term can be longer than
    // the name it comes from.
    static const struct {
        const char* utf8;
        const char* plain;
    } spelled[] = {{"ü", "UE"}, {"ä", "AE"}, {"ö", "OE"}, {"Ä", "AE"},
                   {"Ö", "OE"}, {"Ü", "UE"}, {"ß", "SS"}};
    QByteArray out;
    for (const char* p = utf8; *p;) {
        bool replaced = false;
        for (const auto& s : spelled) {
            if (p[0] == s.utf8[0] && p[1] == s.utf8[1]) {
                out.append(s.plain);
                p += 2;
                replaced = true;
                break;
            }
        }
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values other than EOF.
        if (!replaced)
            out.append(char(std::toupper(static_cast<unsigned char>(*p++))));
    }
    return out;
}

// A word in the export's bytes, in the search term's form and as text for SQL.
struct Word {
    QByteArray dos;
    QByteArray upper;
    QByteArray utf8;
};

// All three forms are worked out once, when the Vocabulary is built, so the loops over millions of
// lines only append ready bytes.
std::vector<Word> words(std::initializer_list<const char*> list)
{
    std::vector<Word> out;
    out.reserve(list.size());
    for (const char* w : list)
        out.push_back(Word{toDos(w), searchTerm(w), QByteArray(w)});
    return out;
}

struct Town {
    Word name;
    // A number, so a leading zero is lost here; number(..., 5) puts it back when the postcode is
    // written.
    int postcode;
    // How many consecutive postcodes the town covers, starting at postcode. It must be at least 1.
    // Hamburg with 20095 and 2700 gives 20095 to 22794.
    int spread;
    QByteArray areaCode;
    // In DOS bytes like the rest of the line, since districts such as "WÜ" contain umlauts.
    QByteArray plateDistrict;
};

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(quint64 seed) : state_(seed) {}

    // Each call moves the state on by a fixed step and scrambles a copy of it, so the sequence
    // depends on nothing but the seed and the number of calls so far.
    quint64 next()
    {
        // The addition and the multiplications are meant to wrap; for an unsigned type the
        // language defines this, so the result is the same everywhere.
        quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < bound, bound > 0.
    quint32 below(quint32 bound) { return quint32((next() >> 32) * bound >> 32); }
    // percent(5) is true for the draws 0 to 4. percent(0) is never true and percent(100) always
    // is, but both still use up one draw.
    bool percent(quint32 p) { return below(100) < p; }
    bool perMille(quint32 p) { return below(1000) < p; }
    // The list must not be empty, because below(0) yields 0 and list[0] would not exist. The
    // result refers into the list and lives no longer than it.
    template <typename T> const T& pick(const std::vector<T>& list)
    {
        return list[below(quint32(list.size()))];
    }

private:
    // Every draw changes this, so adding, removing or moving a single draw in a writer changes
    // everything drawn after it and thus the bytes a seed stands for.
    quint64 state_;
};

// A hash without memory: the same pair gives the same value whenever it is asked for. It derives
// the separate random streams of the two writers, the round keys of KeyOrder and the zero padding
// in keyText, none of which may depend on the order of calls.
quint64 mix(quint64 seed, quint64 value)
{
    return Random(seed ^ (value * 0xD1B54A32D192ED03ull)).next();
}

// The lists of names, streets and towns.
struct Vocabulary {
    // Entries are picked by index, so adding, removing or reordering words in any of these lists
    // changes the output for a given seed.
    std::vector<Word> maleNames = words({
        "Hans",    "Jürgen",  "Peter",      "Klaus",    "Wolfgang", "Michael", "Thomas", "Andreas",
        "Jörg",    "Günther", "Björn",      "Sören",    "Uwe",      "Dieter",  "Frank",  "Stefan",
        "Ralf",    "Horst",   "Karl-Heinz", "Matthias", "Lukas",    "Jonas",   "Felix",  "Jan",
        "Torsten", "Detlef",  "Bernd",      "Helmut",   "Werner",   "Gerd",    "Ulrich", "Sven",
    });
    std::vector<Word> femaleNames = words({
        "Erika",     "Ursula", "Monika",  "Petra",   "Sabine",   "Andrea", "Birgit", "Käthe",
        "Brünhilde", "Anja",   "Claudia", "Susanne", "Heike",    "Karin",  "Renate", "Gisela",
        "Julia",     "Anna",   "Lena",    "Marie",   "Sophie",   "Katrin", "Silke",  "Doris",
        "Bärbel",    "Ingrid", "Martina", "Nicole",  "Stefanie", "Jutta",  "Elke",   "Gudrun",
    });
    std::vector<Word> surnames = words({
        "Müller",     "Schröder",  "Bäcker",       "Köhler",     "Krämer",   "Schäfer",
        "Jäger",      "Schütz",    "Möller",       "Hoffmann",   "Schmidt",  "Schneider",
        "Fischer",    "Weber",     "Meyer",        "Wagner",     "Becker",   "Schulz",
        "Koch",       "Richter",   "Klein",        "Wolf",       "Neumann",  "Schwarz",
        "Zimmermann", "Braun",     "Krüger",       "Hartmann",   "Lange",    "Werner",
        "Schmitz",    "Krause",    "Meier",        "Lehmann",    "Schulze",  "Herrmann",
        "König",      "Walter",    "Huber",        "Kaiser",     "Fuchs",    "Peters",
        "Scholz",     "Weiß",      "Jung",         "Hahn",       "Schubert", "Vogel",
        "Friedrich",  "Keller",    "Günther",      "Frank",      "Berger",   "Winkler",
        "Roth",       "Beck",      "Lorenz",       "Baumann",    "Franke",   "Albrecht",
        "Böhm",       "Winter",    "Kraus",        "Schumacher", "Vogt",     "Stein",
        "Otto",       "Sommer",    "Groß",         "Seidel",     "Heinrich", "Brandt",
        "Haas",       "Schreiber", "Graf",         "Dietrich",   "Ziegler",  "Kühn",
        "Pohl",       "Engel",     "Horn",         "Busch",      "Bergmann", "Voigt",
        "Sauer",      "Arnold",    "Pfeiffer",     "Dörfler",    "Grün",     "Ströbel",
        "Özdemir",    "Übelacker", "Heißenbüttel", "Fröhlich",
    });
    // %s is the surname.
    std::vector<QByteArray> firmPatterns = {
        toDos("%s GmbH"),
        toDos("Bäckerei %s"),
        toDos("Autohaus %s KG"),
        toDos("%s & Söhne"),
        toDos("Spedition %s GmbH & Co. KG"),
        toDos("Malermeister %s"),
        toDos("Gärtnerei %s"),
        toDos("Fleischerei %s"),
        toDos("Elektro %s e.K."),
        toDos("Sanitär %s GmbH"),
        toDos("Reifendienst %s"),
        toDos("Kfz-Meisterbetrieb %s"),
    };
    // The positions matter: writeAddresses draws from entries 0 to 3 for persons and uses entries
    // 4 and 5 for firms. New entries must not shift these.
    std::vector<Word> nameAdditions = words({
        "Dr.",
        "Dipl.-Ing.",
        "Prof. Dr.",
        "Dipl.-Kfm.",
        "z. Hd. Geschäftsführung",
        "Buchhaltung",
        "c/o Schröder",
    });
    // The export takes the DOS form of a street, handmade.sql the UTF-8 form.
    std::vector<Word> streets = words({
        "Hauptstraße",        "Bahnhofstraße",       "Schulstraße",       "Gartenstraße",
        "Dorfstraße",         "Mühlenweg",           "Kirchstr.",         "Am Mühlbach",
        "Lindenallee",        "Birkenweg",           "Goethestraße",      "Schillerstraße",
        "Königsallee",        "Rosenstraße",         "Bergstraße",        "Jägerstieg",
        "Fährstraße",         "Brückenstraße",       "Am Bärensee",       "Lübecker Straße",
        "Möllner Landstraße", "Grüner Weg",          "Düsseldorfer Str.", "Marktplatz",
        "Ringstr.",           "Industriestraße",     "Im Gewerbepark",    "Überseeallee",
        "Äußere Ringstraße",  "Straße des 17. Juni",
    });
    std::vector<Town> towns;
    std::vector<QByteArray> makes;
    std::vector<Word> colours = words({
        "rot",
        "blau",
        "schwarz",
        "weiß",
        "silber",
        "grün",
        "grau",
        "gelb",
        "beige",
        "dunkelblau",
        "anthrazit",
        "weiß perlmutt",
        "silbermet.",
        "türkis",
        "bräunlich",
    });
    // Filled by the constructor with 26 single letters and 26 * 20 pairs, 546 entries in all, so
    // about one plate in twenty has a single letter.
    std::vector<QByteArray> plateLetters;

    Vocabulary()
    {
        // The postcodes of Dresden, Leipzig and Görlitz are given without their leading zero,
        // because C++ reads a number starting with 0 as octal: 01067 would mean 567.
        const struct {
            const char* name;
            int postcode;
            int spread;
            const char* area;
            const char* district;
        } townList[] = {
            {"Hamburg", 20095, 2700, "040", "HH"},
            {"Kiel", 24103, 50, "0431", "KI"},
            {"Lübeck", 23552, 20, "0451", "HL"},
            {"München", 80331, 1600, "089", "M"},
            {"Köln", 50667, 600, "0221", "K"},
            {"Düsseldorf", 40210, 420, "0211", "D"},
            {"Nürnberg", 90402, 90, "0911", "N"},
            {"Würzburg", 97070, 16, "0931", "WÜ"},
            {"Göttingen", 37073, 12, "0551", "GÖ"},
            {"Lüneburg", 21335, 6, "04131", "LG"},
            {"Tübingen", 72070, 6, "07071", "TÜ"},
            {"Mölln", 23879, 1, "04542", "RZ"},
            {"Fürth", 90762, 6, "0911", "FÜ"},
            {"Saarbrücken", 66111, 20, "0681", "SB"},
            {"Osnabrück", 49074, 12, "0541", "OS"},
            {"Münster", 48143, 24, "0251", "MS"},
            {"Gießen", 35390, 6, "0641", "GI"},
            {"Jülich", 52428, 1, "02461", "DN"},
            {"Fürstenfeldbruck", 82256, 1, "08141", "FFB"},
            {"Bückeburg", 31675, 1, "05722", "SHG"},
            {"Königs Wusterhausen", 15711, 1, "03375", "LDS"},
            {"Überlingen", 88662, 1, "07551", "FN"},
            {"Öhringen", 74613, 1, "07941", "KÜN"},
            {"Dresden", 1067, 260, "0351", "DD"},
            {"Leipzig", 4103, 260, "0341", "L"},
            {"Görlitz", 2826, 3, "03581", "GR"},
            {"Bremen", 28195, 590, "0421", "HB"},
            {"Hannover", 30159, 510, "0511", "H"},
            {"Berlin", 10115, 4000, "030", "B"},
            {"Stuttgart", 70173, 460, "0711", "S"},
            {"Frankfurt am Main", 60306, 300, "069", "F"},
            {"Neumünster", 24534, 3, "04321", "NMS"},
            {"Rostock", 18055, 14, "0381", "HRO"},
            {"Bad Dürkheim", 67098, 1, "06322", "DÜW"},
        };
        for (const auto& t : townList) {
            // Name and district contain umlauts and are converted; area codes are digits only and
            // are taken as they are.
            towns.push_back(Town{Word{toDos(t.name), searchTerm(t.name), QByteArray(t.name)},
                                 t.postcode, t.spread, QByteArray(t.area), toDos(t.district)});
        }
        for (const char* m : {"VW Golf",
                              "VW Golf GTI",
                              "VW Passat Variant",
                              "VW Polo",
                              "VW Transporter T5",
                              "VW Caddy",
                              "Opel Astra",
                              "Opel Corsa",
                              "Opel Vectra",
                              "Opel Zafira",
                              "Ford Fiesta",
                              "Ford Focus",
                              "Ford Transit",
                              "Ford Mondeo Turnier",
                              "Mercedes C 220 CDI",
                              "Mercedes E 200",
                              "Mercedes Sprinter 313",
                              "MERCEDES",
                              "BMW 320d",
                              "BMW 520i Touring",
                              "BMW X3",
                              "Audi A4 Avant",
                              "Audi A6",
                              "Audi 80",
                              "Seat Ibiza",
                              "Renault Clio",
                              "Renault Kangoo",
                              "Peugeot 206",
                              "Citroen Berlingo",
                              "Toyota Corolla",
                              "Fiat Ducato",
                              "Fiat Punto",
                              "Skoda Octavia Combi",
                              "Mazda 323",
                              "Nissan Micra",
                              "Volvo V70",
                              "Porsche 911 Carrera",
                              "Smart Fortwo",
                              "Trabant",
                              "MAN TGL 8.180",
                              "Deutz Traktor"})
            makes.push_back(QByteArray(m));
        for (char a = 'A'; a <= 'Z'; ++a) {
            plateLetters.push_back(QByteArray(1, a));
            // The second letter leaves out I, J, O, Q, V and Y.
            for (char b : {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'K', 'L',
                           'M', 'N', 'P', 'R', 'S', 'T', 'U', 'W', 'X', 'Z'})
                plateLetters.push_back(QByteArray(1, a).append(b));
        }
    }
};

struct Options {
    // May be 0. DebiAddr is then empty and writeVehicles gives every vehicle an owner key without
    // an address.
    qint64 addresses = 0;
    qint64 vehicles = 0;
    quint64 seed = 1;
    QString out;
};

// Appends fields as the export writes them: "a","b",...,"z" CR LF.
class LineBuilder {
public:
    // Keeps only a reference and appends straight into the caller's buffer, so that buffer must
    // outlive the builder.
    explicit LineBuilder(QByteArray& out) : out_(out) {}
    // The value goes in unescaped and must not contain a double quote. An empty value still takes
    // its place in the line, as "".
    LineBuilder& field(const QByteArray& value)
    {
        out_.append(first_ ? "\"" : ",\"");
        out_.append(value);
        out_.append('"');
        first_ = false;
        return *this;
    }
    void end()
    {
        out_.append("\r\n");
        // Lets the same builder start another line without a leading comma.
        first_ = true;
    }

private:
    QByteArray& out_;
    bool first_ = true;
};

// A file written in large pieces; the line buffer is reused.
class Output {
public:
    explicit Output(const QString& path) : file_(path)
    {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path),
                         qPrintable(file_.errorString()));
            std::exit(1);
        }
        // Room beyond the limit, so that the line which crosses it usually fits without the buffer
        // growing.
        buffer_.reserve(flushBytes + 4096);
    }
    // The writers never call finish() themselves; the last piece reaches the disk when the Output
    // goes out of scope. A failure there still ends the program with status 1.
    ~Output() { finish(); }
    // Callers append here directly and call maybeFlush() after each complete line or statement,
    // which keeps the memory used at about one megabyte per file.
    QByteArray& buffer() { return buffer_; }
    void maybeFlush()
    {
        if (buffer_.size() >= flushBytes)
            flush();
    }
    void finish()
    {
        // Makes a second call harmless, for example from the destructor after an explicit
        // finish().
        if (!file_.isOpen())
            return;
        flush();
        // QFile buffers as well. Flushing it before close() brings out a late error such as a full
        // disk, which close() has no return value to report.
        if (!file_.flush())
            fail();
        file_.close();
    }

private:
    void flush()
    {
        // write() returns the number of bytes taken, or -1 on an error, so this one comparison
        // catches a short write too. With an empty buffer both sides are 0.
        if (file_.write(buffer_) != buffer_.size())
            fail();
        // resize(0) keeps the reserved memory for the next piece, whereas clear() would give it
        // up.
        buffer_.resize(0);
    }
    // Status 1 stands for trouble with files or folders, as in main; status 2 is kept for a wrong
    // command line.
    [[noreturn]] void fail()
    {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(file_.fileName()),
                     qPrintable(file_.errorString()));
        std::exit(1);
    }

    static constexpr qsizetype flushBytes = 1 << 20;
    QFile file_;
    QByteArray buffer_;
};

// The result may begin with zeros, so it is text and not a number. It uses one draw per digit.
QByteArray digits(Random& random, int count)
{
    QByteArray out(count, '0');
    for (int i = 0; i < count; ++i)
        out[i] = char('0' + random.below(10));
    return out;
}

// Fills up with zeros on the left and never cuts: number(7, 2) is "07", number(1067, 5) is
// "01067", and a value longer than the width stays whole.
QByteArray number(qint64 value, int width = 0)
{
    QByteArray text = QByteArray::number(value);
    if (text.size() < width)
        text.prepend(QByteArray(width - text.size(), '0'));
    return text;
}

// Doubles single quotes, as SQL asks for inside a literal: O'Neil becomes 'O''Neil'.
QByteArray sqlText(const QByteArray& utf8)
{
    QByteArray quoted = utf8;
    quoted.replace('\'', "''");
    return '\'' + quoted + '\'';
}

// Export keys 1..N in an order that looks random but needs no table: a small Feistel
// network permutes the numbers below the next even power of two, and numbers of N or more
// are walked on until they fall into range (at most four steps on average).
class KeyOrder {
public:
    KeyOrder(qint64 count, quint64 seed) : count_(count)
    {
        // Finds the smallest half width whose square range holds all keys. A count of 1000 gives 5
        // bits per half and 1024 numbers; 1025 already needs 6 bits and 4096 numbers.
        while ((qint64(1) << (2 * halfBits_)) < count_)
            ++halfBits_;
        // The round keys come from the seed, so each seed has its own key order while the same
        // seed repeats it.
        for (int round = 0; round < rounds; ++round)
            roundKeys_[round] = mix(seed, 0x6b657973 + quint64(round));
    }
    // Expects 0 <= index < count. Different indexes give different keys, because permute is
    // one-to-one and the walk follows its cycles. The walk must end: the cycle starts at a number
    // in range and would at the latest come back to it. With a count of 1000, a result of 1010 is
    // permuted again until it is below 1000.
    qint64 key(qint64 index) const
    {
        quint64 value = quint64(index);
        // The index itself is already in range, so the test has to come after the first step;
        // testing first would return every index unchanged.
        do
            value = permute(value);
        while (value >= quint64(count_));
        return qint64(value) + 1;
    }

private:
    quint64 permute(quint64 value) const
    {
        const quint64 mask = (quint64(1) << halfBits_) - 1;
        // The number is split into two halves of halfBits_ bits. With 5 bits, 1000 = 31 * 32 + 8
        // gives left 31 and right 8.
        quint64 left = value >> halfBits_;
        quint64 right = value & mask;
        for (const quint64 roundKey : roundKeys_) {
            // A round can be undone whatever mix returns: the old right half survives as the new
            // left one, and the XOR can be repeated with it. That is what makes the whole a
            // permutation. The mask keeps the half within its width.
            const quint64 next = left ^ (mix(roundKey, right) & mask);
            left = right;
            right = next;
        }
        return (left << halfBits_) | right;
    }

    static constexpr int rounds = 4;
    qint64 count_;
    // Starts at 1, so the smallest range has four numbers, even for a count of 1.
    int halfBits_ = 1;
    quint64 roundKeys_[rounds] = {};
};

// Some keys are written with leading zeros; always the same way for the same key, so the
// vehicle file spells an owner as the address file does.
QByteArray keyText(qint64 key, quint64 seed)
{
    // Depends on key and seed only and takes nothing from a Random, so both writers reach the same
    // spelling without sharing a table.
    const quint64 h = mix(seed ^ 0x7a65726f, quint64(key));
    // About 5 % of the keys get one to three leading zeros: 42 may be written as 042, 0042 or
    // 00042. The rest are plain numbers.
    if (h % 100 < 5)
        return number(key, int(QByteArray::number(key).size() + 1 + qint64(h >> 40) % 3));
    return QByteArray::number(key);
}

// Every fiftieth address line in file order holds a key that an Orb user has already given
// to an address by hand: 2 % of the keys, spread over the whole key range.
bool takenByHand(qint64 index)
{
    return index % 50 == 25;
}

// Both writers add to the same object as they go, and main prints it at the end.
struct Counts {
    qint64 takenKeys = 0;
    qint64 secondContacts = 0;
    qint64 withoutOwner = 0;
    qint64 duplicates = 0;
};

void writeAddresses(const Options& options, const Vocabulary& v, Counts& counts)
{
    // A stream of its own for this file, so changing the draws made here leaves DebiFzg as it was.
    // The INSERT statements further down draw from it too and so influence the address lines that
    // follow.
    Random random(mix(options.seed, 0x61646472));
    const KeyOrder order(options.addresses, options.seed);
    Output addresses(QDir(options.out).filePath(QStringLiteral("DebiAddr")));
    Output handmade(QDir(options.out).filePath(QStringLiteral("handmade.sql")));
    // One transaction around all statements; otherwise SQLite would commit, and wait for the disk,
    // after each INSERT.
    handmade.buffer().append("-- Orb addresses entered by hand, holding export keys.\nBEGIN;\n");
    qint64 handmadeRecord = 0;

    for (qint64 i = 0; i < options.addresses; ++i) {
        const qint64 key = order.key(i);
        const Town& town = random.pick(v.towns);
        const Word& surname = random.pick(v.surnames);
        // One draw decides the kind of customer: 0 to 44 is a man, 45 to 84 a woman and 85 to 99 a
        // firm.
        const quint32 kind = random.below(100);
        QByteArray salutation;
        QByteArray firstName;
        QByteArray name;
        QByteArray search;
        QByteArray addition;
        const bool firm = kind >= 85;
        if (firm) {
            salutation = "Firma";
            // A copy, because replace() changes the array in place and the vocabulary's pattern is
            // needed again.
            QByteArray pattern = random.pick(v.firmPatterns);
            name = pattern.replace("%s", surname.dos);
            // The search term of a firm is the bare surname: "Autohaus Müller KG" is found under
            // MUELLER.
            search = surname.upper;
            if (random.percent(15))
                addition = random.percent(50) ? v.nameAdditions[4].dos : v.nameAdditions[5].dos;
        } else {
            const bool male = kind < 45;
            salutation = male ? "Herr" : "Frau";
            firstName = random.pick(male ? v.maleNames : v.femaleNames).dos;
            name = surname.dos;
            search = surname.upper;
            if (random.percent(8))
                addition = v.nameAdditions[random.below(4)].dos;
        }
        const int house = int(random.below(180)) + 1;
        QByteArray street = random.pick(v.streets).dos + ' ' + QByteArray::number(house);
        if (random.percent(7))
            street.append(char('a' + random.below(4)));
        // The town's range is used from its first postcode on and filled up to five digits:
        // Dresden runs from 01067 to 01326.
        const QByteArray postcode = number(town.postcode + random.below(quint32(town.spread)), 5);
        // Draws its digits when called, so a number that is not wanted uses none.
        const auto phone = [&](int length) { return town.areaCode + ' ' + digits(random, length); };
        // Firms always have a business number, with five to seven digits after the area code;
        // about a third of the persons do. For a firm the || skips the percent draw.
        const QByteArray business = (firm || random.percent(35)) ? phone(5 + random.below(3)) : "";
        const QByteArray privat = (!firm && random.percent(60)) ? phone(6 + random.below(3)) : "";
        // The fax number is the business number with its last digit replaced by 9: 040 12345 gives
        // 040 12349. Only firms get one, and their business number is never empty.
        const QByteArray fax =
            (firm && random.percent(70)) ? business.left(business.size() - 1) + '9' : QByteArray();
        QByteArray second;
        if (random.percent(30)) {
            ++counts.secondContacts;
            if (firm) {
                second = (random.percent(50) ? QByteArray("Herr ") : QByteArray("Frau ")) +
                         random.pick(v.surnames).dos;
            } else {
                // The partner, mostly under the same surname.
                const Word& partnerSurname = random.percent(80) ? surname : random.pick(v.surnames);
                // The first name comes from the list opposite to the customer's: female names for
                // a man, male names for a woman.
                second = random.pick(kind < 45 ? v.femaleNames : v.maleNames).dos + ' ' +
                         partnerSurname.dos;
            }
        }
        // Fields 1 and 2 of the old system: customer group and date of the first visit.
        const QByteArray group = firm ? "GK" : (random.percent(20) ? "SK" : "");
        // Written as DD.MM.YYYY, with years from 1985 to 2022. The day stops at 28, so the date
        // exists in every month.
        const QByteArray since = number(1 + random.below(28), 2) + '.' +
                                 number(1 + random.below(12), 2) + '.' +
                                 QByteArray::number(1985 + random.below(38));

        // The line carries no field names, so the order of these calls is the format.
        LineBuilder(addresses.buffer())
            .field(keyText(key, options.seed))
            .field(group)
            .field(since)
            .field(search)
            .field(salutation)
            .field(firstName)
            .field(name)
            .field(addition)
            .field(street)
            .field(postcode)
            .field(town.name.dos)
            .field(second)
            .field(business)
            .field(privat)
            .field(fax)
            .end();
        addresses.maybeFlush();

        // The record shares nothing but the key with the address line just written: name, street
        // and town are drawn anew. An import of the export therefore meets a key held by an
        // unrelated address.
        if (takenByHand(i)) {
            ++counts.takenKeys;
            const Word& orbName = random.pick(v.surnames);
            const Town& orbTown = random.pick(v.towns);
            // The key is written as a plain number here, even when the address line spells it with
            // leading zeros. RecordID counts up from 1.
            handmade.buffer().append(
                "INSERT INTO Adress (AdreAddrId, AdreSearchField, AdreStrasse, AdrePlz, AdreOrt, "
                "CreateDate, CreateBy, ChangeDate, ChangeBy, RecordID) VALUES (" +
                QByteArray::number(key) + ", " + sqlText("ORB-" + orbName.upper) + ", " +
                sqlText(random.pick(v.streets).utf8 + ' ' +
                        QByteArray::number(random.below(90) + 1)) +
                ", " + sqlText(number(orbTown.postcode, 5)) + ", " + sqlText(orbTown.name.utf8) +
                ", '2019-04-01 08:00:00', 'ORB', '2019-04-01 08:00:00', 'ORB', " +
                QByteArray::number(++handmadeRecord) + ");\n");
            handmade.maybeFlush();
        }
    }
    handmade.buffer().append("COMMIT;\n");
}

QByteArray chassisNumber(Random& random)
{
    // The seventeen characters of a vehicle identification number: no I, O or Q.
    static const char alphabet[] = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";
    static const char* const makers[] = {"WVW", "WAU", "WBA", "WDB", "WDD", "W0L", "WF0", "VF1",
                                         "VF3", "ZFA", "TMB", "VSS", "JTD", "JMZ", "YV1", "WP0"};
    QByteArray out(makers[random.below(std::size(makers))]);
    out.append("ZZZ");
    // Three letters of the maker and ZZZ leave eleven characters to draw. The bound is sizeof
    // minus 1 so that the terminating zero of the alphabet is never picked.
    while (out.size() < 17)
        out.append(alphabet[random.below(sizeof(alphabet) - 1)]);
    return out;
}

// Eight digits as DDMMYYYY without dots, unlike the date in the address file: 5 March 1998 is
// 05031998. About 3 in 1000 are empty or all zeros instead.
QByteArray firstRegistration(Random& random)
{
    // A few dates the old system let through unchecked.
    if (random.perMille(3))
        return random.percent(50) ? QByteArray() : QByteArray("00000000");
    const int year = 1972 + int(random.below(53));
    const int month = 1 + int(random.below(12));
    // February has 28 days whatever the year, so 29 February never occurs and each drawn date is
    // valid.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int day = 1 + int(random.below(quint32(days[month - 1])));
    return number(day, 2) + number(month, 2) + QByteArray::number(year);
}

void writeVehicles(const Options& options, const Vocabulary& v, Counts& counts)
{
    Random random(mix(options.seed, 0x66617a67));
    Output vehicles(QDir(options.out).filePath(QStringLiteral("DebiFzg")));
    struct Seen {
        QByteArray owner;
        QByteArray plate;
        QByteArray chassis;
    };
    // The last vehicles with an owner, for the few that the export lists twice.
    std::vector<Seen> recent;
    constexpr size_t recentSize = 64;
    // Counts the replacements made once recent is full; modulo recentSize it points at the oldest
    // entry.
    qint64 nextRecent = 0;

    for (qint64 j = 0; j < options.vehicles; ++j) {
        QByteArray owner;
        QByteArray plate;
        QByteArray chassis;
        // Position and not chance picks the special lines, so their share is exact: 1000 vehicles
        // with addresses present give 10 without owner and 10 duplicates.
        const qint64 slot = j % 100;
        // recent is empty at this slot only when there are no addresses, since otherwise earlier
        // lines of the first hundred have filled it. The vehicle is then an ordinary one without
        // owner.
        if (slot == 71 && !recent.empty()) {
            // The same vehicle a second time, perhaps repainted since.
            ++counts.duplicates;
            const Seen& earlier = recent[random.below(quint32(recent.size()))];
            owner = earlier.owner;
            plate = earlier.plate;
            chassis = earlier.chassis;
        } else {
            const bool ownerless = slot == 37 || options.addresses == 0;
            if (ownerless) {
                // A key no address line has.
                ++counts.withoutOwner;
                owner = QByteArray::number(options.addresses + 1 + j);
            } else {
                // Any key from 1 to N, drawn evenly, so an address may own several vehicles or
                // none. The seed must be the one writeAddresses used, or the leading zeros would
                // differ.
                owner = keyText(qint64(random.below(quint32(options.addresses))) + 1, options.seed);
            }
            const Town& town = random.pick(v.towns);
            plate = town.plateDistrict + '-' + random.pick(v.plateLetters) + ' ' +
                    QByteArray::number(1 + random.below(random.percent(80) ? 9999 : 99));
            chassis = chassisNumber(random);
            // Vehicles without an owner are not remembered, so a duplicate always belongs to an
            // existing address.
            if (!ownerless) {
                Seen seen{owner, plate, chassis};
                // The first 64 are appended; after that each new vehicle replaces the oldest one,
                // so a duplicate repeats a fairly recent line and memory stays bounded.
                if (recent.size() < recentSize)
                    recent.push_back(std::move(seen));
                else
                    recent[size_t(nextRecent++ % qint64(recentSize))] = std::move(seen);
            }
        }
        // Make, colour and first registration are drawn afresh for duplicates as well, so the two
        // lines are sure to agree only in owner, plate and chassis number.
        LineBuilder(vehicles.buffer())
            .field(owner)
            .field(plate)
            .field(random.pick(v.makes))
            .field(random.pick(v.colours).dos)
            .field(chassis)
            .field(firstRegistration(random))
            .end();
        vehicles.maybeFlush();
    }
}

std::optional<qint64> count(const QString& text)
{
    bool ok = false;
    // ok turns false for an empty text, for anything but a whole number and for a value beyond 64
    // bits.
    const qint64 value = text.toLongLong(&ok);
    // Keys and the keys of vehicles without owner stay within 32 bits.
    if (!ok || value < 0 || value > 500'000'000)
        return std::nullopt;
    return value;
}

} // namespace

} // namespace morv

int main(int argc, char* argv[])
{
    using namespace morv;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvtoorb-genexport"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes synthetic DebiAddr and DebiFzg export files and handmade.sql."));
    parser.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("addresses"),
                                           QStringLiteral("Number of address lines."),
                                           QStringLiteral("N"));
    const QCommandLineOption vehicleOption(QStringLiteral("vehicles"),
                                           QStringLiteral("Number of vehicle lines."),
                                           QStringLiteral("M"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the random source (default 1)."),
                                        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("Folder for the files; made if missing."),
                                       QStringLiteral("DIR"));
    parser.addOptions({addressOption, vehicleOption, seedOption, outOption});
    // For --help and for unknown options process() ends the program itself; only the checks below
    // lead to status 2.
    parser.process(app);

    // Only prints and hands back the status, so each use has to return it.
    const auto fail = [&](const char* text) {
        std::fprintf(stderr, "%s\n\n%s", text, qPrintable(parser.helpText()));
        return 2;
    };
    if (!parser.positionalArguments().isEmpty())
        return fail("Unexpected arguments.");
    if (!parser.isSet(addressOption) || !parser.isSet(vehicleOption) || !parser.isSet(outOption))
        return fail("--addresses, --vehicles and --out are required.");
    Options options;
    const auto addresses = count(parser.value(addressOption));
    const auto vehicles = count(parser.value(vehicleOption));
    bool seedOk = false;
    // The seed may use the full unsigned 64 bits; a minus sign makes the conversion fail. Without
    // the option the default "1" is parsed here like any other value.
    options.seed = parser.value(seedOption).toULongLong(&seedOk);
    if (!addresses || !vehicles)
        return fail("--addresses and --vehicles take a whole number from 0 to 500000000.");
    if (!seedOk)
        return fail("--seed takes a whole number of 0 or more.");
    options.addresses = *addresses;
    options.vehicles = *vehicles;
    options.out = parser.value(outOption);
    // Also succeeds if the folder already exists. It has to come before the writers, because
    // opening a file does not create its folder.
    if (!QDir().mkpath(options.out)) {
        std::fprintf(stderr, "Cannot make %s\n", qPrintable(options.out));
        return 1;
    }

    const Vocabulary vocabulary;
    Counts counts;
    // The writers hand each other no data: owner keys fit the address file because both work out
    // their spelling from the same seed. Each closes its files before it returns, so a write error
    // ends the program before any of the figures below are printed.
    writeAddresses(options, vocabulary, counts);
    writeVehicles(options, vocabulary, counts);

    // One fact a line, for scripts.
    std::printf("addresses: %lld\n", static_cast<long long>(options.addresses));
    std::printf("keys taken by hand: %lld\n", static_cast<long long>(counts.takenKeys));
    std::printf("second contact persons: %lld\n", static_cast<long long>(counts.secondContacts));
    std::printf("vehicles: %lld\n", static_cast<long long>(options.vehicles));
    std::printf("vehicles without owner: %lld\n", static_cast<long long>(counts.withoutOwner));
    std::printf("duplicate vehicles: %lld\n", static_cast<long long>(counts.duplicates));
    return 0;
}
