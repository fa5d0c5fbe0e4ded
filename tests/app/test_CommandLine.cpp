#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "RunCli.h"
#include "app/CommandLine.h"
#include "base/codepage.h"
#include "domain/db/Database.h"
#include "support/EInvoiceCheck.h"
#include "support/TestApp.h"

namespace gd {
namespace {

using namespace Qt::StringLiterals;

// Which commands the light program hands over, and which of them need a page painted: an option
// that only begins like one ("--invoices", "--invoice-xml") stays in the light program.
TEST(CommandLine, TheWindowProgramTakesThePaintingAndSendingCommands) {
    const struct {
        std::vector<const char*> args;
        bool handedOver, paints;
    } cases[] = {{{"gaveldesk", "--invoice", "4711", "a.pdf"}, true, true},
                 {{"gaveldesk", "--invoice=4711", "a.pdf"}, true, true},
                 {{"gaveldesk", "--cancel-invoice", "RE-1", "s.pdf"}, true, true},
                 {{"gaveldesk", "--testmail", "a@b.de"}, true, false},
                 {{"gaveldesk", "--invoices"}, false, false},
                 {{"gaveldesk", "--invoice-xml", "4711", "a.xml"}, false, false},
                 {{"gaveldesk", "--list"}, false, false}};
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        const int argc = int(argv.size());
        EXPECT_EQ(needsWindowProgram(argc, argv.data()), c.handedOver) << c.args[1];
        EXPECT_EQ(paintsPage(argc, argv.data()), c.paints) << c.args[1];
    }
}

// Each option's answer and exit code: 0 done, 1 refused, 2 a wrong call, said in German.
TEST(CommandLine, AnswersAndExitCodes) {
    test::TestApp app;
    app.write(u"bin/config.ini"_s, "[User]\r\nUsername=haendler\r\n");
    const struct {
        QStringList args;
        int code;
        QString said;  // on stdout or stderr
    } calls[] = {
        {{u"--list"_s}, 1, u"keine Datenbankdatei"_s},
        {{u"--create-database"_s}, 0, u"Datenbank angelegt"_s},
        {{u"--create-database"_s}, 1, u"existiert bereits"_s},
        {{u"--list"_s, u"--filter"_s, u"verkauf"_s},
         0,
         u"AuktionsID\tAuktionsNr\tebayName\tName\tTitel\tAuktionsende\tStatus\tGruppenID\tBetrag\n"_s},
        {{u"--list"_s, u"--filter"_s, u"irgendwas"_s}, 2, u"unbekannter Filter"_s},
        {{u"--version"_s}, 0, u"Orvo Gaveldesk 2005 1.0.0\nDaten: "_s + app.path() + u"\n"_s},
        {{u"--help"_s}, 0, u"Aufruf:"_s},
        {{u"--unsinn"_s}, 2, u"Unbekannte Option: unsinn"_s},
        {{u"--import"_s}, 2, u"mindestens eine Datei"_s},
        {{u"--list"_s, u"verkauf"_s}, 2, u"unbekanntes Argument: verkauf"_s},
        {{}, 1, u"Kein Bildschirm"_s},
        // A server password is never taken from an address, nor repeated.
        {{u"--move-to"_s, u"postgresql://kasse:Geheim42@127.0.0.1:1/gaveldesk"_s}, 1, u"enthält ein Kennwort"_s},
        {{u"--database"_s, u"postgresql://kasse@127.0.0.1:1/gd?password=Geheim42"_s, u"--list"_s},
         1,
         u"enthält ein Kennwort"_s},
    };
    for (const auto& c : calls) {
        const Outcome r = run(app, c.args);
        SCOPED_TRACE(c.args.join(u' ').toStdString() + ": " + r.out.toStdString() + r.err.toStdString());
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(QString(r.out + r.err).contains(c.said));
        if (c.args.isEmpty()) {
            EXPECT_EQ(r.err.count(u'\n'), 1);  // one clear line, no crash
        }
        EXPECT_FALSE(r.out.contains(u"Options:"_s));  // no English heading in the help
        EXPECT_FALSE(QString(r.out + r.err).contains(u"Geheim42"_s));
    }
}

// An empty or cut-off database file is said as such, never as a question of its password.
TEST(CommandLine, AnEmptyDatabaseFileIsSaidAsWhatItIs) {
    test::TestApp app;
    app.write(u"bin/config.ini"_s, "[User]\r\nUsername=haendler\r\n");
    for (const QByteArray& bytes : {QByteArray(), QByteArray(100, '\x07')}) {
        app.write(u"gaveldesk.mdb"_s, bytes);
        const Outcome r = run(app, {u"--list"_s});
        SCOPED_TRACE(r.err.toStdString());
        EXPECT_TRUE(r.err.contains(u"ist leer oder abgeschnitten (%1 Byte)"_s.arg(bytes.size())));
        EXPECT_FALSE(r.err.contains(u"eigenes Kennwort"_s));
        EXPECT_EQ(app.read(u"gaveldesk.mdb"_s), bytes);  // nothing written into it
    }
}

// A batch is one transaction with a savepoint per file: the refused files in the
// middle take nothing of the others with it. A mail program's folder file holds one
// trade a message, as an .eml or as an HTML-only part.
TEST(CommandLine, ImportAFolderOfSavedMailsAndParse) {
    test::TestApp app;
    ASSERT_NO_FATAL_FAILURE(makeDatabase(app));
    QByteArray html = "<html><body><p>";
    for (const QByteArray& line : test::fileBytes(mail("sofortkauf_verkauf.txt")).split('\n'))
        html += QString::fromUtf8(line).toHtmlEscaped().toUtf8() + "<br>\n";
    app.write(u"Posteingang"_s, "From shop@example.de Sat Dec  5 15:00:00 2026\n" + test::fileBytes(mail("kauf.eml")) +
                                    "\nFrom lampen@example.de Sat Dec  5 16:00:00 2026\n"
                                    "Subject: Sofort-Kaufen\nContent-Type: text/html; charset=utf-8\n\n" +
                                    html + "</p></body></html>\n");
    Outcome r = run(app, {u"--import"_s, mail("verkauf.eml"), mail("keine_ebay_email.txt"), mail("verkauf.txt"),
                          app.file(u"Posteingang"_s)});
    EXPECT_EQ(r.code, 1);  // one refused, one duplicate
    EXPECT_EQ(r.out,
              u"verkauf.eml: Verkauf 1234567890\n"
              "keine_ebay_email.txt: abgelehnt: Die Zwischenablage enthält keine ebay Email\n"
              "verkauf.txt: abgelehnt: Diese Auktionsnummer existiert schon in der Datenbank, "
              "soll diese Email trotzdem gespeichert werden?\n"
              "Posteingang (E-Mail 1 von 2): Kauf 3456789012\n"
              "Posteingang (E-Mail 2 von 2): Sofortkauf 2345678901\n"_s)
        << r.out.toStdString() << r.err.toStdString();
    // The repeated sale stored once.
    EXPECT_EQ(tradesOf(run(app, {u"--list"_s})), (QStringList{u"1234567890"_s, u"2345678901"_s, u"3456789012"_s}));
    // Nothing is overdue a day after the end of these sales (the clock of the program is today's).
    r = run(app, {u"--list"_s, u"--filter"_s, u"ueberfaellig"_s});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(
        u"AuktionsID\tAuktionsNr\tebayName\tName\tTitel\tAuktionsende\tStatus\tGruppenID\tBetrag\tTage\tErinnerung\n"_s))
        << r.out.toStdString();
    // The search prints what --list prints, for the matches only, spelt as the user likes.
    for (const char* typed : {"oztürk", "OEZTUERK", "Naehmaschine"}) {
        r = run(app, {u"--search"_s, QString::fromUtf8(typed)});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(tradesOf(r), QStringList{u"3456789012"_s}) << typed << " " << r.out.toStdString();
    }
    r = run(app, {u"--parse"_s, mail("kauf.txt")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(u"\"kind\": \"Kauf\""_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"\"Name\": \"Bärbel Öztürk-D'Amico\""_s));
}

// The rows of an exported file, the header first, as Python's csv module reads them.
QList<QStringList> csvRows(const QString& file) {
    QProcess py;
    py.start(u"/usr/bin/python3"_s, {u"-c"_s,
                                     u"import csv, json, sys\n"
                                     "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                     "    json.dump(list(csv.reader(f, delimiter=';')), sys.stdout)\n"_s,
                                     file});
    EXPECT_TRUE(py.waitForFinished(20000));
    QList<QStringList> rows;
    for (const QVariant& row : QJsonDocument::fromJson(py.readAllStandardOutput()).toVariant().toList())
        rows << row.toStringList();
    return rows;
}

// A German spreadsheet reads every text whole, quotes, semicolons and line breaks included;
// text from pasted emails cannot become a formula, numbers stay numbers.
TEST(CommandLine, CsvExportForAGermanSpreadsheet) {
    test::TestApp app;
    ASSERT_NO_FATAL_FAILURE(makeDatabase(app, kUser, {"verkauf.txt", "kauf.txt", "sofortkauf_verkauf.txt"}));
    const struct {
        const char* column;  // Kunde_…: the buyer's
        const char* stored;
        const char* exported;  // as Python's csv module reads it back
    } fields[] = {
        {"Titel", "=HYPERLINK(\"http://evil.example\";\"Klick\")", "'=HYPERLINK(\"http://evil.example\";\"Klick\")"},
        {"Kunde_Name", "@SUMME(1+1)*cmd|' /C calc'!A0", "'@SUMME(1+1)*cmd|' /C calc'!A0"},
        {"Kunde_Ort", "-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
        {"Hinweise", "+49 170 1234567", "'+49 170 1234567"},
        {"Versandinfos", "\tTabulator", "'\tTabulator"},
        {"Zahlungshinweise", "\r\nZeile", "'\r\nZeile"},
        {"Bemerkungen", "Kunde sagt: \"bitte; schnell\"\r\nzweite Zeile",
         "Kunde sagt: \"bitte; schnell\"\r\nzweite Zeile"},
        {"Preis", "-5", "-5"},
        {"Versandkosten", "+4,90", "+4,90"},
        {"Betrag", "1.234,56", "1.234,56"},
        {"Mitteilungen", "Summe = 5 €", "Summe = 5 €"},
    };
    {
        Database db = Database::open(app.file(u"gaveldesk.mdb"_s));
        for (const auto& f : fields) {
            const QString column = QString::fromUtf8(f.column);
            db.execute(column.startsWith(u"Kunde_"_s)
                           ? u"update Kunden set %1 = ? where ebayName = 'mueller_hans'"_s.arg(column.mid(6))
                           : u"update Auktionen set %1 = ? where AuktionsNr = '1234567890'"_s.arg(column),
                       {QString::fromUtf8(f.stored)});
        }
    }
    const QString csv = app.file(u"export.csv"_s);
    Outcome r = run(app, {u"--export-csv"_s, csv, u"--filter"_s, u"verkauf"_s});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"2 Auktionen"_s)) << r.err.toStdString();  // the purchase is no sale
    const QByteArray bytes = app.read(u"export.csv"_s);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\"AuktionsID\";\"AuktionsNr\";\"Titel\";\"EndeDatum\""));
    EXPECT_TRUE(bytes.contains(";\"Kunde_Kunde\";\"Kunde_Lieferant\"\r\n"));
    const QList<QStringList> rows = csvRows(csv);
    ASSERT_EQ(rows.size(), 3);
    const auto cell = [&rows](int row, const char* column) {
        return rows[row].value(rows[0].indexOf(QString::fromUtf8(column)), u"<fehlt>"_s);
    };
    // Newest end date first: the instant purchase of 05.12. before the sale of 04.12.
    EXPECT_EQ(cell(1, "AuktionsNr"), u"2345678901"_s);
    EXPECT_EQ(cell(1, "Kunde_Name"), u"Seán O'Neill"_s);
    EXPECT_EQ(cell(2, "EndeDatum"), u"04.12.2026"_s);
    for (const auto& f : fields) EXPECT_EQ(cell(2, f.column), QString::fromUtf8(f.exported)) << f.column;
    r = run(app, {u"--export-csv"_s, app.file(u"kein/ordner/x.csv"_s)});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"kann nicht geschrieben werden"_s));
    // A kill between writing and renaming left a temporary file in the user's folder: the next export
    // removes it once it is old; one being written right now, and the user's own files, stay.
    QDir().mkpath(app.file(u"Export"_s));
    const QString stale = app.file(u"Export/export.csv.gdtmp-123456"_s),
                  fresh = app.file(u"Export/b.csv.gdtmp-654321"_s), own = app.file(u"Export/liste.csv.AbC123"_s);
    for (const QString& f : {stale, fresh, own}) app.write(QDir(app.path()).relativeFilePath(f), "halb");
    QFile old(stale);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-300), QFileDevice::FileModificationTime));
    old.close();
    r = run(app, {u"--export-csv"_s, app.file(u"Export/export.csv"_s)});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(own));
}

// Another program holds the write lock: a batch of 300 files stops at the first
// lock instead of waiting on each file, and says how many were not read.
TEST(CommandLine, ALockedDatabaseStopsTheBatchAtOnce) {
    test::TestApp app;
    ASSERT_NO_FATAL_FAILURE(makeDatabase(app));
    const QStringList files(300, mail("verkauf.txt"));
    Database holder = Database::open(app.file(u"gaveldesk.mdb"_s));
    holder.execute(u"BEGIN IMMEDIATE"_s);
    QElapsedTimer t;
    t.start();
    const Outcome r = run(app, QStringList{u"--import"_s} + files);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"gesperrt"_s)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"300 Dateien wurden nicht eingelesen"_s)) << r.err.toStdString();
    holder.execute(u"ROLLBACK"_s);
    EXPECT_EQ(run(app, {u"--import"_s, files.first()}).code, 0);  // free again: it goes in
}

// A buyer withdraws from a paid, invoiced sale: recorded with its day, listed with its deadline,
// refunded with the invoice cancelled, and the account balanced; what is wrong is said.
TEST(CommandLine, AWithdrawalRecordedRefundedAndListed) {
    test::TestApp app;
    ASSERT_NO_FATAL_FAILURE(makeDatabase(app, shopConfig(), {"verkauf.eml"}));
    ASSERT_EQ(run(app, {u"--bank-import"_s, test::dataFile(u"bank/sparkasse.csv"_s), u"--apply"_s}).code, 0);
    ASSERT_EQ(run(app, {u"--invoice"_s, u"1234567890"_s, app.file(u"Rechnung.pdf"_s)}).code, 0);
    const QDate today = QDate::currentDate();
    const struct {
        QStringList args;
        const char* said;
    } refused[] = {
        {{u"--return"_s, u"1234567890"_s, u"--art"_s, u"umtausch"_s, u"--datum"_s, today.toString(Qt::ISODate)},
         "--art widerruf, mangel oder storno"},
        {{u"--return"_s, u"1234567890"_s, u"--art"_s, u"widerruf"_s, u"--datum"_s, u"3.12.2026"_s}, "JJJJ-MM-TT"},
        {{u"--return"_s, u"1234567890"_s, u"--art"_s, u"widerruf"_s, u"--datum"_s, u"2026-11-01"_s},
         "vor dem Ende der Auktion"},
        {{u"--return"_s, u"999"_s, u"--art"_s, u"widerruf"_s, u"--datum"_s, today.toString(Qt::ISODate)},
         "nicht gespeichert"},
        {{u"--refund"_s, u"1234567890"_s}, "den Betrag"},
        {{u"--refund"_s, u"1234567890"_s, u"30,90"_s}, "keine Rückgabe erfasst"},
    };
    for (const auto& c : refused) {
        const Outcome r = run(app, c.args);
        EXPECT_EQ(r.code, 1) << c.said;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
    }
    const QDate notice(2026, 12, 5);
    Outcome r = run(app, {u"--return"_s, u"1234567890"_s, u"--art"_s, u"widerruf"_s, u"--datum"_s,
                          u"2026-12-05 14:07"_s, u"--grund"_s, u"passt nicht"_s});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"Widerruf zu 1234567890 erfasst; Erstattung fällig am 19.12.2026"_s))
        << r.err.toStdString();
    r = run(app, {u"--returns"_s});
    const QString state = (today > QDate(2026, 12, 19) ? u"überfällig, "_s : QString()) + u"unbestätigt"_s;
    EXPECT_TRUE(r.out.startsWith(u"1234567890\tWiderruf\t05.12.2026 14:07\t19.12.2026\t"_s + state +
                                 u"\t\tmueller_hans\tKaffeemühle"_s))
        << r.out.toStdString();
    r = run(app, {u"--refund"_s, u"1234567890"_s, u"30,90"_s});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"30,90 € zurückgenommen, 30,90 € erstattet (Bank), Stornorechnung RE-"_s))
        << r.err.toStdString();
    EXPECT_TRUE(run(app, {u"--returns"_s}).out.isEmpty());
    EXPECT_TRUE(run(app, {u"--konto"_s, u"1234567890"_s}).out.endsWith(u"Ausgeglichen\n"_s));
}

// The refund made in the online banking, read back from the bank's export: proposed, booked with
// --apply (the invoice cancelled), and known the next time; the electricity bill beside it is not ours.
TEST(CommandLine, ARefundReadFromTheStatement) {
    test::TestApp app;
    ASSERT_NO_FATAL_FAILURE(makeDatabase(app, shopConfig(), {"verkauf.eml"}));
    ASSERT_EQ(run(app, {u"--bank-import"_s, test::dataFile(u"bank/sparkasse.csv"_s), u"--apply"_s}).code, 0);
    ASSERT_EQ(run(app, {u"--invoice"_s, u"1234567890"_s, app.file(u"Rechnung.pdf"_s)}).code, 0);
    ASSERT_EQ(run(app, {u"--return"_s, u"1234567890"_s, u"--art"_s, u"widerruf"_s, u"--datum"_s, u"2026-12-05"_s}).code,
              0);
    const QString header = QString::fromLatin1(
        "\"Auftragskonto\";\"Buchungstag\";\"Valutadatum\";\"Buchungstext\";\"Verwendungszweck\";\"Beguenstigter/"
        "Zahlungspflichtiger\";\"Kontonummer/IBAN\";\"Betrag\";\"Waehrung\";\"Info\"\r\n");
    const QString lines =
        u"\"DE89370400440532013000\";\"09.12.26\";\"09.12.26\";\"ONLINE-UEBERWEISUNG\";\"Erstattung Widerruf "
        "1234567890\";\"Hans Müller\";\"DE02120300000000202051\";\"-30,90\";\"EUR\";\"Umsatz gebucht\"\r\n"
        "\"DE89370400440532013000\";\"09.12.26\";\"09.12.26\";\"FOLGELASTSCHRIFT\";\"Strom Dezember\";\"Stadtwerke "
        "Kiel\";\"DE44500105175407324931\";\"-62,00\";\"EUR\";\"Umsatz gebucht\"\r\n"_s;
    app.write(u"erstattung.csv"_s, win::toAnsi(header + lines));
    Outcome r = run(app, {u"--bank-import"_s, app.file(u"erstattung.csv"_s)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.contains(u"Erstattung\t09.12.2026\t-30,90 €\tHans Müller\tErstattung Widerruf 1234567890\t"
                       "1234567890\tmueller_hans\tArtikelnummer und Betrag\n"_s))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(u"Stadtwerke"_s));
    r = run(app, {u"--bank-import"_s, app.file(u"erstattung.csv"_s), u"--apply"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(u"Erstattung 30,90 € an Hans Müller am 09.12.2026 für 1234567890 gebucht, "
                       "Stornorechnung RE-"_s))
        << r.err.toStdString();
    EXPECT_TRUE(run(app, {u"--returns"_s}).out.isEmpty());
    EXPECT_TRUE(run(app, {u"--konto"_s, u"1234567890"_s}).out.endsWith(u"Ausgeglichen\n"_s));
    r = run(app, {u"--bank-import"_s, app.file(u"erstattung.csv"_s), u"--apply"_s});
    EXPECT_TRUE(r.out.contains(u"bereits erfasst\t09.12.2026\t-30,90 €"_s)) << r.out.toStdString();
    EXPECT_FALSE(r.err.contains(u"gebucht"_s)) << r.err.toStdString();
}

// The paid sale as DHL's upload file: the product asked for, the file private, its one row the
// buyer's address in DHL's columns; once sent, nothing is ready any more.
TEST(CommandLine, LabelsForTheReadySales) {
    test::TestApp app;
    ASSERT_NO_FATAL_FAILURE(makeDatabase(app, shopConfig(), {"verkauf.eml"}));
    EXPECT_TRUE(run(app, {u"--list"_s, u"--filter"_s, u"versandbereit"_s}).out.count(u'\n') == 1);  // heading only
    ASSERT_EQ(run(app, {u"--bank-import"_s, test::dataFile(u"bank/sparkasse.csv"_s), u"--apply"_s}).code, 0);
    EXPECT_TRUE(tradesOf(run(app, {u"--list"_s, u"--filter"_s, u"versandbereit"_s})).contains(u"1234567890"_s));
    Outcome r = run(app, {u"--labels"_s, app.file(u"dhl.csv"_s)});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"PAK02.DEU (Paket bis 2 kg)"_s)) << r.err.toStdString();
    r = run(app, {u"--labels"_s, app.file(u"dhl.csv"_s), u"--produkt"_s, u"pak02.deu"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"1 von 1 versandbereiten Sendungen in 1 Datei geschrieben."_s)) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(app.file(u"dhl.csv"_s)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    const QStringList lines = QString::fromLatin1(app.read(u"dhl.csv"_s)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(u"SEND_NAME1;SEND_NAME2;SEND_STREET;"_s));
    EXPECT_EQ(lines[1],
              u"Jörg Händler;;Lindenweg;3;24103;Kiel;DEU;Hans Müller;;Hauptstraße;12;10115;Berlin;DEU;"
              "PAK02.DEU;"_s);

    // The carrier's list of what was posted gives the number back: shown, then entered.
    app.write(u"sendungen.csv"_s, win::toAnsi(u"Sendungsnummer;Empfänger;PLZ;Ort\r\n00340434161094015902;Müller, "
                                              "Hans;10115;Berlin\r\n"_s));
    r = run(app, {u"--tracking"_s, app.file(u"sendungen.csv"_s)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.contains(u"zugeordnet\t2\t00340434161094015902\tMüller, Hans\t10115\t1234567890\tmueller_hans\t"
                       "Name und PLZ\n"_s))
        << r.out.toStdString();
    r = run(app, {u"--tracking"_s, app.file(u"sendungen.csv"_s), u"--apply"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"1 Verkauf als versendet eingetragen."_s)) << r.err.toStdString();
    EXPECT_EQ(run(app, {u"--list"_s, u"--filter"_s, u"versandbereit"_s}).out.count(u'\n'), 1);
    EXPECT_TRUE(run(app, {u"--tracking"_s, app.file(u"sendungen.csv"_s)}).out.contains(u"bereits erfasst\t2\t"_s));
}

// A bank's export read twice: the first time proposes, --apply marks the sure ones
// paid with their booking day, the second time finds them known and changes nothing.
// The invoice of one of them, read back as text.
TEST(CommandLine, BankStatementAndInvoice) {
    test::TestApp app;
    ASSERT_NO_FATAL_FAILURE(makeDatabase(app, shopConfig(), {"verkauf.eml", "sofortkauf_verkauf.txt"}));
    const QString statement = test::dataFile(u"bank/sparkasse.csv"_s);
    const auto statuses = [&app] {
        QStringList out;
        for (const QString& line : run(app, {u"--list"_s}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
            out << line.section(QLatin1Char('\t'), 1, 1) + QLatin1Char('=') + line.section(QLatin1Char('\t'), 6, 6);
        return out.join(QLatin1Char(' '));
    };
    Outcome r = run(app, {u"--bank-import"_s, statement});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"sicher\t05.12.2026\t30,90 €\tHans Müller\t"_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u"\t1234567890\tmueller_hans\tArtikelnummer und Betrag"_s));
    EXPECT_TRUE(lines[2].startsWith(u"sicher\t06.12.2026\t185,90 €\tSeán O'Neill"_s)) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(u"keine\t07.12.2026\t1.250,00 €"_s));
    EXPECT_EQ(statuses(), u"2345678901= 1234567890="_s);  // nothing set without --apply
    r = run(app, {u"--bank-import"_s, statement, u"--apply"_s});
    EXPECT_TRUE(r.err.contains(u"2 Verkäufe als bezahlt markiert."_s)) << r.err.toStdString();
    EXPECT_EQ(statuses(), u"2345678901=Bezahlt 1234567890=Bezahlt"_s);
    r = run(app, {u"--bank-import"_s, statement, u"--apply"_s});
    EXPECT_EQ(r.out.count(u"bereits erfasst"_s), 2) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(u"0 Verkäufe als bezahlt markiert."_s)) << r.err.toStdString();

    // The command line runs on the real clock: numbers and dates of today.
    const QString year = QString::number(QDate::currentDate().year());
    const QString day = QDate::currentDate().toString(u"dd.MM.yyyy"_s);
    const auto nr = [&](int n) { return u"RE-%1-%2"_s.arg(year).arg(n, 4, 10, QLatin1Char('0')); };
    const QString pdf = app.file(u"Rechnung.pdf"_s);
    r = run(app, {u"--invoice"_s, u"1234567890"_s, pdf});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QString page = QString::fromUtf8(test::tool(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s}));
    for (const char* want : {"Jörg Händler", "Lindenweg 3", "Hans Müller", "Hauptstraße 12", "10115 Berlin",
                             "Rechnungsnummer: RE-", "Kaffeemühle Zassenhaus Santiago", "24,50 €", "4,90 €",
                             "Versandversicherung", "1,50 €", "30,90 €", "Gemäß § 19 UStG", "Bezahlt am 05.12.2026"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(want))) << want << "\n" << page.toStdString();
    // Issued after the statement paid it: no request to pay it again.
    EXPECT_FALSE(page.contains(u"DE89 3704"_s)) << page.toStdString();
    // The README's picture of the page.
    if (const QString dir = qEnvironmentVariable("GD_SCREENSHOT_DIR"); !dir.isEmpty())
        test::tool(u"pdftoppm"_s, {u"-r"_s, u"70"_s, u"-png"_s, u"-singlefile"_s, pdf, dir + u"/invoice"_s});
    r = run(app, {u"--invoice"_s, u"999"_s, pdf});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"Eine Auktion mit der Nummer '999' gibt es nicht."_s)) << r.err.toStdString();

    // Issued once: asked again, the same bytes; cancelled by an invoice of its own, after
    // which the sale gets the next number.
    const QByteArray issued = test::fileBytes(pdf);
    const QString again = app.file(u"Nochmal.pdf"_s), storno = app.file(u"Storno.pdf"_s);
    EXPECT_EQ(run(app, {u"--invoice"_s, u"1234567890"_s, again}).code, 0);
    EXPECT_EQ(test::fileBytes(again), issued);
    // Through a backup and its restore: the same bytes still.
    const QString backup = app.file(u"stand.gdsicherung"_s);
    ASSERT_EQ(run(app, {u"--backup"_s, backup}).code, 0);
    ASSERT_EQ(run(app, {u"--restore"_s, backup, u"--force"_s}).code, 0);
    EXPECT_EQ(run(app, {u"--invoice"_s, u"1234567890"_s, again}).code, 0);
    EXPECT_EQ(test::fileBytes(again), issued);
    r = run(app, {u"--cancel-invoice"_s, nr(1), storno});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QString cancelled = QString::fromUtf8(test::tool(u"pdftotext"_s, {u"-layout"_s, storno, u"-"_s}));
    for (const char* want :
         {"Stornorechnung", "Storniert die Rechnung RE-2026-0001 vom", "Rechnungsnummer: RE-2026-0002", "-30,90 €"})
        EXPECT_TRUE(cancelled.contains(QString::fromUtf8(want))) << want << "\n" << cancelled.toStdString();
    EXPECT_FALSE(cancelled.contains(u"IBAN"_s));  // nothing to pay
    r = run(app, {u"--cancel-invoice"_s, nr(1), storno});
    EXPECT_TRUE(r.err.contains(u"bereits mit %1 storniert"_s.arg(nr(2)))) << r.err.toStdString();
    // Any document again by its number, the cancellation too, byte for byte; the check finds all whole.
    const QString stornoAgain = app.file(u"Storno-nochmal.pdf"_s);
    r = run(app, {u"--invoice"_s, nr(2), stornoAgain});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"Stornorechnung "_s + nr(2))) << r.err.toStdString();
    EXPECT_EQ(test::fileBytes(stornoAgain), test::fileBytes(storno));
    r = run(app, {u"--belege-pruefen"_s});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"2 Belege geprüft: jeder ist so, wie er ausgestellt wurde"_s)) << r.err.toStdString();
    EXPECT_EQ(run(app, {u"--invoice"_s, u"1234567890"_s, again}).code, 0);
    EXPECT_NE(test::fileBytes(again), issued);
    r = run(app, {u"--invoices"_s, u"--year"_s, year});
    // Issued today, or tomorrow when the test runs over midnight: the date column says which.
    QStringList rows = r.out.split(u'\n', Qt::SkipEmptyParts);
    const QString later = QDate::currentDate().toString(u"dd.MM.yyyy"_s);
    for (QString& line : rows) {
        QStringList f = line.split(u'\t');
        EXPECT_TRUE(f.value(1) == day || f.value(1) == later) << line.toStdString();
        f[1] = day;
        line = f.join(u'\t');
    }
    const QString row = u"%1\t"_s + day + u"\tmueller_hans\t%2\t%3\t1234567890"_s;
    EXPECT_EQ(rows, (QStringList{row.arg(nr(3), u"30,90 €"_s, u"gültig"_s),
                                 row.arg(nr(2), u"-30,90 €"_s, u"Storno zu "_s + nr(1)),
                                 row.arg(nr(1), u"30,90 €"_s, u"storniert durch "_s + nr(2))}))
        << r.out.toStdString();
    EXPECT_TRUE(run(app, {u"--invoices"_s, u"--year"_s, u"1999"_s}).out.isEmpty());

    // The e-invoices of the valid invoice (by the sale's number) and of the cancellation (by its own).
    const QString xml = app.file(u"Rechnung.xml"_s), stornoXml = app.file(u"Storno.xml"_s);
    r = run(app, {u"--invoice-xml"_s, u"1234567890"_s, xml});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(nr(3))) << r.err.toStdString();
    EXPECT_EQ(run(app, {u"--invoice-xml"_s, nr(2), stornoXml}).code, 0);
    const QByteArray cii = test::fileBytes(stornoXml);
    for (const char* want : {"<ram:TypeCode>381</ram:TypeCode>", "<ram:CategoryCode>E</ram:CategoryCode>",
                             "Kleinunternehmer gemäß § 19 UStG", "<ram:ID schemeID=\"FC\">21/815/08150</ram:ID>",
                             "<ram:DuePayableAmount>30.90</ram:DuePayableAmount>"})
        EXPECT_TRUE(cii.contains(want)) << want;
    EXPECT_TRUE(cii.contains(QByteArray("<ram:IssuerAssignedID>" + nr(1).toUtf8())));
    for (const QString& f : {xml, stornoXml}) test::expectValidEInvoice(f);

    // The advisor's file of the year: refused without the advisor's numbers; then, on SKR04, the two
    // sales' revenue with their payments (the invoices came after the money), and the payments.
    const QString extf = app.file(u"EXTF.csv"_s);
    r = run(app, {u"--datev"_s, year + u"-01-01"_s, year + u"-12-31"_s, extf});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"Beraternummer"_s)) << r.err.toStdString();
    app.write(u"bin/config.ini"_s, test::fileBytes(app.file(u"bin/config.ini"_s)) +
                                       "\r\n[DATEV]\r\nBeraternummer=1001\r\nMandantennummer=7\r\nKontenrahmen=04\r\n");
    r = run(app, {u"--datev"_s, year + u"-01-01"_s, year + u"-12-31"_s, extf});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"0 Rechnungen, 0 Stornos, 2 Verkäufe mit ihrer Zahlung, 2 Zahlungen"_s))
        << r.err.toStdString();
    const QString booked = win::fromAnsi(test::fileBytes(extf));
    test::expectValidDatev(extf);
    for (const QString& want : QStringList{u"\r\n30,90;\"S\";\"EUR\";;;;10000;4185;;0412;\"1234567890\""_s,
                                           u"\r\n30,90;\"S\";\"EUR\";;;;1800;10000;;0512;\""_s + nr(3)})
        EXPECT_TRUE(booked.contains(want)) << want.toStdString() << "\n" << booked.left(2000).toStdString();
    r = run(app, {u"--datev"_s, year + u"-06-01"_s, QString::number(year.toInt() + 1) + u"-05-31"_s, extf});
    EXPECT_TRUE(r.err.contains(u"Wirtschaftsjahr"_s)) << r.err.toStdString();
    r = run(app, {u"--jahr"_s, year});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(u"Plattform\tMonat\tVerkäufe\tSumme"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"\nGesamt\tJahr\t"_s)) << r.out.toStdString();
    EXPECT_EQ(run(app, {u"--jahr"_s, u"neunzehn"_s}).code, 1);
}

// A platform's payout and order reports from the command line: applied once, read again without change.
TEST(CommandLine, PayoutAndOrderReports) {
    test::TestApp app;
    ASSERT_NO_FATAL_FAILURE(makeDatabase(app, shopConfig(), {"verkauf.eml"}));
    app.write(u"auszahlung.csv"_s,
              "Typ;Bestellnummer;Artikelnummer;Auszahlungs-ID;Betrag brutto;Verkaufsprovision;Auszahlungsdatum\r\n"
              "Bestellung;7-1;1234567890;P-9;30,90;-3,40;17.11.2026\r\n");
    Outcome r = run(app, {u"--payouts"_s, app.file(u"auszahlung.csv"_s)});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"P-9\tAuszahlung 17.11.: 1 Verkauf, 30,90 € brutto, 3,40 € Gebühren"_s))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(u"1 Verkauf als bezahlt markiert"_s)) << r.err.toStdString();
    r = run(app, {u"--payouts"_s, app.file(u"auszahlung.csv"_s)});
    EXPECT_TRUE(r.err.contains(u"0 Verkäufe als bezahlt markiert, 0 waren es schon, 1 Zeile schon früher gelesen"_s))
        << r.err.toStdString();
    app.write(u"bestellungen.csv"_s,
              test::ansi(u"Bestellnummer;Artikelnummer;Nutzername des Käufers;Name des Käufers;Versandadresse 1;"
                         "Versand-PLZ;Versandort;Verkaufspreis;Verkauft am\r\n"
                         "7-2;555;lena_p;Lena Petrović;Hafenstraße 2;20457;Hamburg;19,99;01.12.2026\r\n"_s));
    r = run(app, {u"--orders"_s, app.file(u"bestellungen.csv"_s)});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"1 Geschäfte neu angelegt"_s)) << r.err.toStdString();
    r = run(app, {u"--orders"_s, app.file(u"bestellungen.csv"_s)});
    EXPECT_TRUE(
        r.err.contains(u"0 Geschäfte neu angelegt, 0 leere Angaben ergänzt, 1 Bestellungen schon früher gelesen"_s))
        << r.err.toStdString();
    EXPECT_TRUE(run(app, {u"--search"_s, u"Hafenstraße"_s}).out.contains(u"555"_s));
    EXPECT_EQ(run(app, {u"--orders"_s, app.file(u"fehlt.csv"_s)}).code, 1);
}

// Installed as a package, the program's folder holds no bin/: the data live in the
// user's data folder, which gets the shipped defaults on first start.
TEST(CommandLine, InstalledProgramKeepsItsDataInTheHomeFolder) {
    QTemporaryDir root;
    const QString prefix = root.filePath(u"usr"_s), home = root.filePath(u"home"_s);
    ASSERT_TRUE(QDir().mkpath(prefix + u"/bin"_s) && QDir().mkpath(home));
    ASSERT_TRUE(QFile::copy(QStringLiteral(GD_EXECUTABLE), prefix + u"/bin/gaveldesk"_s));
    for (const char* sub : {"bin", "Help"}) {
        const QString from = QStringLiteral(GD_RESOURCES_DIR "/") + QString::fromLatin1(sub);
        const QString to = prefix + u"/share/gaveldesk/"_s + QString::fromLatin1(sub);
        QDir().mkpath(to);
        for (const QString& f : QDir(from).entryList(QDir::Files))
            QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
    }
    // Started from the menu: no application folder of its own, the user's home.
    const auto start = [&](const QStringList& args, const QString& xdg = QString()) {
        QProcessEnvironment env = environment(QString(), {u"HOME="_s + home});
        env.remove(u"GAVELDESK_HOME"_s);
        env.remove(u"XDG_DATA_HOME"_s);
        if (!xdg.isEmpty()) env.insert(u"XDG_DATA_HOME"_s, xdg);
        return launch(prefix + u"/bin/gaveldesk"_s, env, args);
    };
    const QString data = home + u"/.local/share/gaveldesk"_s;
    Outcome r = start({u"--version"_s});
    EXPECT_TRUE(r.out.endsWith(u"Daten: "_s + data + QLatin1Char('\n'))) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(data + u"/bin/config.ini"_s));
    EXPECT_TRUE(QFile::exists(data + u"/Help/hilfe.htm"_s));
    // A setting of the user's survives the next start: defaults only fill what is missing.
    QFile ini(data + u"/bin/config.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[User]\r\nUsername=kiel_antik\r\n");
    ini.close();
    r = start({u"--create-database"_s});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(data + u"/gaveldesk.mdb"_s));
    EXPECT_EQ(test::fileBytes(data + u"/bin/config.ini"_s), QByteArray("[User]\r\nUsername=kiel_antik\r\n"));
    EXPECT_FALSE(QFileInfo::exists(prefix + u"/bin/bin"_s));  // nothing written beside the program
    const QString xdg = root.filePath(u"xdg"_s);
    r = start({u"--version"_s}, xdg);
    EXPECT_TRUE(r.out.endsWith(u"Daten: "_s + xdg + u"/gaveldesk\n"_s)) << r.out.toStdString();
    // A painting command becomes the window program in lib/gaveldesk, which reads the same data;
    // without it, the start says so instead of failing silently.
    const QStringList invoice{u"--invoice"_s, u"999"_s, root.filePath(u"r.pdf"_s)};
    r = start(invoice);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"Das Programmfenster (gaveldesk-fenster) kann nicht gestartet werden"_s))
        << r.err.toStdString();
    ASSERT_TRUE(QDir().mkpath(prefix + u"/lib/gaveldesk"_s));
    ASSERT_TRUE(QFile::copy(QStringLiteral(GD_WINDOW_EXECUTABLE), prefix + u"/lib/gaveldesk/gaveldesk-fenster"_s));
    r = start(invoice);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"Eine Auktion mit der Nummer '999' gibt es nicht."_s)) << r.err.toStdString();
}

// The window's start writes today's backup beside it and keeps running; a second start
// ends at once, silently and with status 0.
TEST(Main, DailyBackupAndOneInstance) {
    test::TestApp app;
    ASSERT_NO_FATAL_FAILURE(makeDatabase(app));
    const QProcessEnvironment env = environment(app.path(), {u"QT_QPA_PLATFORM=offscreen"_s});
    QProcess first, second;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(GD_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString today =
        app.file(u"Sicherungen/gaveldesk-"_s + QDate::currentDate().toString(Qt::ISODate) + u".gdsicherung"_s);
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(today) && first.state() == QProcess::Running && t.elapsed() < 30000) QThread::msleep(50);
    QThread::msleep(300);
    EXPECT_TRUE(QFile::exists(today));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(GD_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    first.kill();
    first.waitForFinished(5000);
}

}  // namespace
}  // namespace gd
