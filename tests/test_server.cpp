// A thesaurus database on a PostgreSQL server: addresses, opening, the
// engine's own rules (letter case, the word test), read-only sessions, the
// password file, a lost connection, and the copy of a whole database between
// a file and a server.  The server is a real one the test starts itself.
#include "data/cConnessione.h"
#include "data/changelog.h"
#include "data/copydb.h"
#include "data/mdlGlobale.h"
#include "data/relationstore.h"
#include "data/schema.h"
#include "data/serveraddress.h"
#include "support/commandrun.h"
#include "support/dbdump.h"
#include "support/pgserver.h"
#include "support/testdb.h"

#include <QFile>
#include <QtTest>

class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void addresses();
    void openCreateAndWrite();
    void textRulesMatchTheFile();
    void readOnlySession();
    void passwordComesFromThePasswordFile();
    void lostConnectionIsSaidAndMadeAgain();
    void copyRoundTripKeepsEveryRow();
    void copyRefusesAFullTargetUnlessReplacing();
    void failedCopyLeavesTheTargetAsItWas();
    void copyCommand();
};

namespace {

// A new server database holding the schema and its fixed rows, open.
struct ServerDb
{
    QString address;
    cConnessione c;
    void make()
    {
        address = PgServer::instance().createDatabase();
        QVERIFY2(c.ApriConnessione(address), qPrintable(c.lastOpenError()));
        Schema::create(c);
    }
};

QStringList rowsOf(const QString &fileOrAddress)
{
    cConnessione c;
    if (!c.ApriConnessione(cConnessione::connectionStringOf(fileOrAddress, true)))
        return {QStringLiteral("cannot open: ") + c.lastOpenError()};
    return dumpProgramTables(c);
}

} // namespace

void TestServer::addresses()
{
    QVERIFY(ServerAddress::isAddress(QStringLiteral("postgresql://h/db")));
    QVERIFY(ServerAddress::isAddress(QStringLiteral("  POSTGRES://h/db")));
    QVERIFY(!ServerAddress::isAddress(QStringLiteral("/home/a/postgresql.sqlite")));

    QString why;
    auto a = ServerAddress::parse(
        QStringLiteral("postgresql://ali%20ce:pa%40ss@db.example.org:5433/the%20sauri?sslmode=require&application_name=x"),
        &why);
    QVERIFY2(a, qPrintable(why));
    QCOMPARE(a->host, QStringLiteral("db.example.org"));
    QCOMPARE(a->port, 5433);
    QCOMPARE(a->user, QStringLiteral("ali ce"));
    QCOMPARE(a->password, QStringLiteral("pa@ss"));
    QCOMPARE(a->database, QStringLiteral("the sauri"));
    QCOMPARE(a->driverOptions(), QStringLiteral("sslmode='require';application_name='x'"));
    // What is shown and compared never holds the password.
    QCOMPARE(a->uri(), QStringLiteral("postgresql://ali%20ce@db.example.org:5433/the%20sauri?sslmode=require&application_name=x"));
    QCOMPARE(a->describe(), QStringLiteral("the sauri on db.example.org:5433 as ali ce"));
    // ...and reads back as the same address.
    QCOMPARE(ServerAddress::parse(a->uri())->uri(), a->uri());

    a = ServerAddress::parse(QStringLiteral("postgresql:///local?password=x"));
    QVERIFY(a);
    QCOMPARE(a->host, QString());
    QCOMPARE(a->password, QStringLiteral("x"));
    QCOMPARE(a->uri(), QStringLiteral("postgresql:///local"));
    QCOMPARE(a->describe(), QStringLiteral("local on the local server"));

    QVERIFY(!ServerAddress::parse(QStringLiteral("postgresql://h/a/b"), &why));
    QVERIFY(why.contains(QStringLiteral("one database")));
    QVERIFY(!ServerAddress::parse(QStringLiteral("postgresql://h:99999/a"), &why));
    QVERIFY(!ServerAddress::parse(QStringLiteral("postgresql://h/a?x=1;y=2"), &why));
    QVERIFY(!ServerAddress::parse(QStringLiteral("postgresql://h/a?host%3Devil=1"), &why));
    // A value stays one value, whatever it holds: it cannot name another option.
    a = ServerAddress::parse(QStringLiteral("postgresql://h/a?application_name=it%27s%20me%20host%3Devil%20%5C&x=a%26b"));
    QVERIFY(a);
    QCOMPARE(a->driverOptions(), QStringLiteral("application_name='it\\'s me host=evil \\\\';x='a&b'"));
    QCOMPARE(ServerAddress::parse(a->uri())->driverOptions(), a->driverOptions());
    QVERIFY(!ServerAddress::parse(QStringLiteral("file.sqlite"), &why));
}

void TestServer::openCreateAndWrite()
{
    SKIP_WITHOUT_SERVER();
    ServerDb s;
    s.make();
    QVERIFY(s.c.isServer());
    QVERIFY(!s.c.isReadOnly());
    QCOMPARE(s.c.databasePath(), s.address);
    QVERIFY(s.c.describe().startsWith(PgServer::databaseOf(s.address) + QStringLiteral(" on 127.0.0.1:")));
    QVERIFY(s.c.hasTable(QStringLiteral("MappingRelations")));
    QVERIFY(s.c.hasTable(QStringLiteral("qObjectPropertyValues")));
    QVERIFY(!s.c.hasTable(QStringLiteral("nothing")));
    QCOMPARE(s.c.scalar(QStringLiteral("select count(*) from properties")).toInt(), 9);
    QCOMPARE(mdlGlobale::LeggiUltimoId(s.c), 0);

    RelationStore store(s.c);
    QCOMPARE(store.add({1, 101, 1001, 9, QStringLiteral("it's \"quoted\" \\ and ? too")}), 1);
    QCOMPARE(store.add({1, 102, 1002, 8, QVariant()}, 6), 7);
    QCOMPARE(mdlGlobale::LeggiUltimoId(s.c), 7);
    QCOMPARE(s.c.scalar(QStringLiteral("select notes from mappingrelations where id = 1")).toString(),
             QStringLiteral("it's \"quoted\" \\ and ? too"));
    QVERIFY(s.c.scalar(QStringLiteral("select notes from mappingrelations where id = 7")).isNull());
    // Every change is signed in the log by the database user.
    const auto e = ChangeLog::latest(s.c, 7);
    QVERIFY(e);
    QCOMPARE(e->action, QStringLiteral("insert"));
    QCOMPARE(e->by, PgServer::superuser());
    QCOMPARE(e->session, s.c.session());
    QVERIFY(e->at.endsWith(QLatin1Char('Z')));
    // An id another writer took meanwhile is met by the store, not overwritten.
    QVERIFY_THROWS_EXCEPTION(DbError, s.c.EseguiIstruzione(
        QStringLiteral("insert into mappingrelations (id, project_ref, left_concept_ref, right_concept_ref, property_ref) "
                       "values (7, 1, 1, 1, 9)")));
    try {
        s.c.EseguiIstruzione(QStringLiteral("insert into mappingrelations (id, project_ref, left_concept_ref, "
                                            "right_concept_ref, property_ref) values (7, 1, 1, 1, 9)"));
    } catch (const DbError &error) {
        QCOMPARE(error.sqlState(), QStringLiteral("23505"));
        QVERIFY(RelationStore::isConflict(error));
    }
}

void TestServer::textRulesMatchTheFile()
{
    SKIP_WITHOUT_SERVER();
    ServerDb s;
    s.make();
    TestDb t;
    const QString file = t.createThesaurus();
    cConnessione f;
    QVERIFY(f.ApriConnessione(cConnessione::connectionStringFor(file)));
    const QStringList labels = {QStringLiteral("Water"), QStringLiteral("WATER supply"), QStringLiteral("wäter"),
                                QStringLiteral("École"), QStringLiteral("ecole"), QStringLiteral("ÉCOLE normale"),
                                QStringLiteral("ΟΔΟΣ"), QStringLiteral("οδός"), QStringLiteral("Москва"),
                                QStringLiteral("50% rate"), QStringLiteral("a_b"), QStringLiteral("back\\slash"),
                                QStringLiteral("it's"), QStringLiteral("Zebra"), QStringLiteral("apple")};
    for (cConnessione *c : {&s.c, &f}) {
        cConnessione::Transaction tr(*c);
        for (int i = 0; i < labels.size(); ++i)
            c->EseguiIstruzione(QStringLiteral("insert into concepts (id, model_ref, parent_ref, dex, is_leaf, uri) "
                                               "values (?, 5, null, ?, 1, ?)"),
                                QStringLiteral("128"), {i + 1, labels.at(i), QStringLiteral("u%1").arg(i)});
        tr.commit();
    }
    const auto ids = [](cConnessione &c, const QString &sql, const QVariantList &params) {
        return firstColumn(c, sql, params);
    };
    // Equal without regard to letter case, accents not.
    for (const QString &probe : {QStringLiteral("water"), QStringLiteral("ÉCOLE"), QStringLiteral("МОСКВА"),
                                 QStringLiteral("wäter")}) {
        const QString sql = QStringLiteral("select id from concepts where dex = ? order by id");
        QCOMPARE(ids(s.c, sql, {probe}), ids(f, sql, {probe}));
    }
    QCOMPARE(ids(s.c, QStringLiteral("select id from concepts where dex = ?"), {QStringLiteral("water")}),
             QStringList{QStringLiteral("1")});
    // The word test: the same concepts for every word.
    const QStringList words = {QStringLiteral("water"),  QStringLiteral("ÉCOLE"), QStringLiteral("cole"),
                               QStringLiteral("οδοσ"),   QStringLiteral("ΟΔΌΣ"),  QStringLiteral("моск"),
                               QStringLiteral("%"),      QStringLiteral("_"),     QStringLiteral("a_b"),
                               QStringLiteral("0%"),     QStringLiteral("\\"),    QStringLiteral("k\\s"),
                               QStringLiteral("'"),      QStringLiteral("t's"),   QStringLiteral("zz"),
                               QStringLiteral("E"),      QStringLiteral("é"),     QStringLiteral(" ")};
    for (const QString &w : words) {
        QCOMPARE(ids(s.c, QStringLiteral("select id from concepts where ") + s.c.containsWord(QStringLiteral("dex"))
                              + QStringLiteral(" order by id"),
                     {w}),
                 ids(f, QStringLiteral("select id from concepts where ") + f.containsWord(QStringLiteral("dex"))
                            + QStringLiteral(" order by id"),
                     {w}));
    }
    // Sorted with accented letters beside their base letter, case apart.
    QStringList server = ids(s.c, QStringLiteral("select dex from concepts order by dex"), {});
    QStringList local = ids(f, QStringLiteral("select dex from concepts order by dex"), {});
    QCOMPARE(server.size(), local.size());
    const auto position = [](const QStringList &l, const char *x) { return l.indexOf(QString::fromUtf8(x)); };
    QVERIFY(position(server, "apple") < position(server, "École"));
    QVERIFY(position(server, "ecole") < position(server, "Water"));
    QVERIFY(position(server, "Zebra") < position(server, "ΟΔΟΣ"));
    QVERIFY(position(local, "apple") < position(local, "École"));
    QVERIFY(position(local, "Zebra") < position(local, "ΟΔΟΣ"));
}

void TestServer::readOnlySession()
{
    SKIP_WITHOUT_SERVER();
    ServerDb s;
    s.make();
    cConnessione r;
    QVERIFY2(r.ApriConnessione(QStringLiteral("Mode=Read;") + s.address), qPrintable(r.lastOpenError()));
    QVERIFY(r.isReadOnly());
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from models")).toInt(), 5);
    try {
        r.EseguiIstruzione(QStringLiteral("delete from mappingrelations"));
        QFAIL("a read-only session deleted rows");
    } catch (const DbError &e) {
        QCOMPARE(e.number(), int(DbError::ReadOnly));
    }
    // A user the server lets read only is read-only for the program too.
    PgServer::instance().createRole(QStringLiteral("reader"));
    PgServer::instance().admin(PgServer::databaseOf(s.address),
                               {QStringLiteral("grant select on all tables in schema public to reader")});
    cConnessione reader;
    QVERIFY2(reader.ApriConnessione(PgServer::instance().address(PgServer::databaseOf(s.address), QStringLiteral("reader"))),
             qPrintable(reader.lastOpenError()));
    QVERIFY(reader.isReadOnly());
    QCOMPARE(reader.scalar(QStringLiteral("select count(*) from lang")).toInt(), 1);
}

void TestServer::passwordComesFromThePasswordFile()
{
    SKIP_WITHOUT_SERVER();
    PgServer &server = PgServer::instance();
    const QString database = PgServer::databaseOf(server.createDatabase());
    const QString address = server.address(database, PgServer::pgpassUser());
    TestDb t;
    const QString passfile = t.path(QStringLiteral("pgpass"));
    QFile f(passfile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                .arg(server.port())
                .arg(PgServer::pgpassUser(), PgServer::pgpassPassword())
                .toUtf8());
    f.close();
    QFile::setPermissions(passfile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const QByteArray before = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", QFile::encodeName(t.path(QStringLiteral("none"))));
    cConnessione without;
    QVERIFY(!without.ApriConnessione(address));
    QVERIFY2(without.lastOpenError().contains(QStringLiteral("password")), qPrintable(without.lastOpenError()));

    qputenv("PGPASSFILE", QFile::encodeName(passfile));
    cConnessione with;
    QVERIFY2(with.ApriConnessione(address), qPrintable(with.lastOpenError()));
    QCOMPARE(with.scalar(QStringLiteral("select current_user")).toString(), PgServer::pgpassUser());
    with.ChiudiConnessione();

    // A password typed into the address works, and is shown nowhere.
    qputenv("PGPASSFILE", QFile::encodeName(t.path(QStringLiteral("none"))));
    QString typed = address;
    typed.replace(PgServer::pgpassUser() + QLatin1Char('@'),
                  PgServer::pgpassUser() + QStringLiteral(":s3cret%20pass@"));
    cConnessione inAddress;
    QVERIFY2(inAddress.ApriConnessione(typed), qPrintable(inAddress.lastOpenError()));
    QVERIFY(!inAddress.databasePath().contains(QStringLiteral("s3cret")));
    QVERIFY(!inAddress.describe().contains(QStringLiteral("s3cret")));
    if (before.isNull())
        qunsetenv("PGPASSFILE");
    else
        qputenv("PGPASSFILE", before);
}

void TestServer::lostConnectionIsSaidAndMadeAgain()
{
    SKIP_WITHOUT_SERVER();
    ServerDb s;
    s.make();
    const auto kill = [&s] {
        const qint64 pid = s.c.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
        PgServer::instance().admin(QStringLiteral("postgres"),
                                   {QStringLiteral("select pg_terminate_backend(%1)").arg(pid)});
    };
    kill();
    // A query is asked again on a new connection: nothing was lost.
    QCOMPARE(s.c.scalar(QStringLiteral("select count(*) from models")).toInt(), 5);

    kill();
    try {
        s.c.EseguiIstruzione(QStringLiteral("insert into mappingrelations (id, project_ref, left_concept_ref, "
                                            "right_concept_ref, property_ref) values (1, 1, 1, 1, 9)"));
        QFAIL("a write on a lost connection was reported as done");
    } catch (const DbError &e) {
        QCOMPARE(e.number(), int(DbError::ConnectionLost));
        QVERIFY2(e.description().contains(QStringLiteral("was lost")), qPrintable(e.description()));
    }
    // The next command connects again, with the same session settings.
    RelationStore store(s.c);
    QCOMPARE(store.add({1, 1, 1, 9, QStringLiteral("after")}), 1);
    QCOMPARE(ChangeLog::latest(s.c, 1)->session, s.c.session());
}

void TestServer::copyRoundTripKeepsEveryRow()
{
    SKIP_WITHOUT_SERVER();
    const QString sample = sampleDatabasePath();
    if (sample.isEmpty())
        QSKIP("The sample database was not built.");
    TestDb t;
    // The sample with the program's own tables filled too.
    const QString source = t.path(QStringLiteral("source.sqlite"));
    QVERIFY(QFile::copy(sample, source));
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        cConnessione c;
        QVERIFY(c.ApriConnessione(cConnessione::connectionStringFor(source)));
        RelationStore(c).add({4, 0, 0, 10, QStringLiteral("stored ünïcode ‘notes’")});
        c.EseguiIstruzione(QStringLiteral("update mappingrelations set property_ref = 8 where id = 1"));
        for (const QString &sql : Schema::sideTableStatements(QStringLiteral("vospan_settings"), c))
            c.EseguiIstruzione(sql);
        c.EseguiIstruzione(QStringLiteral("insert into vospan_settings (name, value) values ('sssom_license', 'x')"));
        for (const QString &sql : Schema::sideTableStatements(QStringLiteral("suggestiondecisions"), c))
            c.EseguiIstruzione(sql);
        c.EseguiIstruzione(QStringLiteral("insert into suggestiondecisions (id, project_ref, left_concept_ref, "
                                          "right_concept_ref, property_ref, score, evidence, decision) "
                                          "values (1, 4, 1, 2, 9, 0.8125, 'same label', 'rejected')"));
    }
    const QStringList original = rowsOf(source);
    QVERIFY(original.size() > 10000);
    QVERIFY(original.filter(QStringLiteral("vospan_relationlog: ")).size() == 2);

    const QString server = PgServer::instance().createDatabase();
    CopyDb::Outcome o = CopyDb::copy(source, server);
    QCOMPARE(o.rows, qint64(original.size()));
    QCOMPARE(o.tables, 12);
    QCOMPARE(rowsOf(server), original);

    const QString back = t.path(QStringLiteral("back.sqlite"));
    QStringList lines;
    CopyDb::Options options;
    options.progress = [&lines](const QString &line) { lines << line; };
    o = CopyDb::copy(server, back, options);
    QCOMPARE(rowsOf(back), original);
    QVERIFY(lines.contains(QStringLiteral("concepts: 2,583 of 2,583 rows")));

    // The copy on the server works as a database of the program: views,
    // the log's numbering and triggers, the search's indexes.
    cConnessione c;
    QVERIFY(c.ApriConnessione(server));
    QVERIFY(c.scalar(QStringLiteral("select count(*) from qDataTypePropertyValues")).toInt() > 0);
    const qint64 before = ChangeLog::mark(c);
    QCOMPARE(RelationStore(c).add({1, 1, 2, 9, QVariant()}), 15);
    QVERIFY(ChangeLog::mark(c) > before);
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from pg_indexes where indexname = 'concepts_fold'")).toInt(), 1);
}

void TestServer::copyRefusesAFullTargetUnlessReplacing()
{
    SKIP_WITHOUT_SERVER();
    TestDb t;
    const QString one = t.createThesaurus(QStringLiteral("one.sqlite"));
    TestDb::run(one, {QStringLiteral("insert into mappingrelations values (3, 1, 10, 20, 9, 'one')")});
    const QString two = t.createThesaurus(QStringLiteral("two.sqlite"));
    TestDb::run(two, {QStringLiteral("insert into mappingrelations values (8, 2, 11, 21, 8, 'two')")});
    const QString server = PgServer::instance().createDatabase();
    CopyDb::copy(one, server);
    try {
        CopyDb::copy(two, server);
        QFAIL("a full server database was written over");
    } catch (const DbError &e) {
        QVERIFY2(e.description().contains(QStringLiteral("--replace")), qPrintable(e.description()));
    }
    QCOMPARE(rowsOf(server), rowsOf(one));
    CopyDb::Options replace;
    replace.replace = true;
    CopyDb::copy(two, server, replace);
    QCOMPARE(rowsOf(server), rowsOf(two));

    // A file is refused the same way, and replaced whole when asked.
    QVERIFY_THROWS_EXCEPTION(DbError, CopyDb::copy(server, one));
    CopyDb::copy(server, one, replace);
    QCOMPARE(rowsOf(one), rowsOf(two));
    QVERIFY(!QFile::exists(one + QStringLiteral(".copying")));
    try {
        CopyDb::copy(one, one, replace);
        QFAIL("a database was copied onto itself");
    } catch (const DbError &e) {
        QVERIFY(e.description().contains(QStringLiteral("same database")));
    }
}

void TestServer::failedCopyLeavesTheTargetAsItWas()
{
    SKIP_WITHOUT_SERVER();
    TestDb t;
    const QString good = t.createThesaurus(QStringLiteral("good.sqlite"));
    TestDb::run(good, {QStringLiteral("insert into mappingrelations values (3, 1, 10, 20, 9, 'kept')")});
    // A file another tool wrote: a text where a number belongs, late in the copy.
    const QString bad = t.createThesaurus(QStringLiteral("bad.sqlite"));
    TestDb::run(bad, {QStringLiteral("insert into mappingrelations values (4, 1, 10, 'twenty', 9, 'bad')")});
    const QString server = PgServer::instance().createDatabase();
    CopyDb::copy(good, server);
    const QStringList before = rowsOf(server);
    CopyDb::Options replace;
    replace.replace = true;
    QVERIFY_THROWS_EXCEPTION(DbError, CopyDb::copy(bad, server, replace));
    QCOMPARE(rowsOf(server), before);

    // A server that does not answer is named, with the reason.
    try {
        CopyDb::copy(good, QStringLiteral("postgresql://nobody:secret@127.0.0.1:1/none"));
        QFAIL("a copy to a server that does not answer was reported as done");
    } catch (const DbError &e) {
        QVERIFY2(e.description().startsWith(QStringLiteral("Cannot open postgresql://nobody@127.0.0.1:1/none: ")),
                 qPrintable(e.description()));
        QVERIFY(!e.description().contains(QStringLiteral("secret")));
    }
}

void TestServer::copyCommand()
{
    SKIP_WITHOUT_SERVER();
    TestDb t;
    const QString file = t.createThesaurus();
    TestDb::run(file, {QStringLiteral("insert into mappingrelations values (3, 1, 10, 20, 9, 'n')")});
    const QString server = PgServer::instance().createDatabase();
    Run r = run({QStringLiteral("--copy-db"), file, server});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("Copied ")), qPrintable(r.out));
    QVERIFY(r.out.endsWith(QStringLiteral(" to ") + server + QStringLiteral("\n")));
    QVERIFY(r.err.contains(QStringLiteral("Copying mappingrelations: 1 of 1 rows\n")));

    r = run({QStringLiteral("--copy-db"), file, server});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains(QStringLiteral("add --replace")));
    r = run({QStringLiteral("--copy-db"), file, server, QStringLiteral("--replace")});
    QCOMPARE(r.status, 0);
    QCOMPARE(run({QStringLiteral("--copy-db"), file}).status, 2);
    QCOMPARE(run({QStringLiteral("--copy-db"), file, server, QStringLiteral("--force")}).status, 2);
}

QTEST_GUILESS_MAIN(TestServer)
#include "test_server.moc"
