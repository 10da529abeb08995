#include "ExportFieldNames.h"

#include <array>

namespace morv {

namespace {

// The fields of DebiAddr and of DebiFzg, in their order.
const std::array<const char*, 15> addressFields{"Exportschlüssel",
                                                "",
                                                "",
                                                "Suchbegriff",
                                                "Anrede",
                                                "Vorname",
                                                "Name",
                                                "Zusatztext",
                                                "Straße",
                                                "PLZ",
                                                "Ort",
                                                "zweiter Ansprechpartner",
                                                "Telefon geschäftlich",
                                                "Telefon privat",
                                                "Fax"};
const std::array<const char*, 6> vehicleFields{"Besitzerschlüssel",  "Kennzeichen",
                                               "Hersteller und Typ", "Farbe",
                                               "Fahrgestellnummer",  "Erstzulassung"};

} // namespace

QString exportFieldMeaning(ExportKind kind, int field)
{
    if (kind == ExportKind::Addresses)
        return field >= 0 && field < int(addressFields.size())
                   ? QString::fromUtf8(addressFields[size_t(field)])
                   : QString();
    return field >= 0 && field < int(vehicleFields.size())
               ? QString::fromUtf8(vehicleFields[size_t(field)])
               : QString();
}

} // namespace morv
