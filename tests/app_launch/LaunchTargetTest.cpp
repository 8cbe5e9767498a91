#include <QRegularExpression>
#include <gtest/gtest.h>

#include "app/launch/MUDLaunchTarget.h"
#include "engine/connection/MUDConnection.h"

namespace {

std::shared_ptr<MUDConnection> stored(const QString& title, const QString& host, quint64 port)
{
    auto connection = std::make_shared<MUDConnection>();
    connection->setTitle(title);
    connection->setHost(host);
    connection->setPort(port);
    connection->setConnectionId(title.toUpper());
    return connection;
}

const MUDConnectionList kStored = {
    stored("Alter Aeon", "alteraeon.com", 3000),
    stored("telnet:fun", "fun.example.org", 4000),
    stored("mud.example.org:4000", "other.example.org", 5000),
};

} // namespace

TEST(LaunchTarget, StoredTitlesOpenTheStoredRecordEvenWhenTheyLookLikeAddresses)
{
    struct Row {
        const char* argument;
        const char* host;
    };
    const Row rows[] = {
        {"Alter Aeon", "alteraeon.com"},
        {"alter AEON", "alteraeon.com"},
        {"telnet:fun", "fun.example.org"},
        {"mud.example.org:4000", "other.example.org"},
    };
    for (const Row& row : rows) {
        const MUDLaunchTarget target = MUDLaunchTarget::resolve(row.argument, kStored);
        ASSERT_TRUE(target.isValid()) << row.argument << ": " << target.errorText().toStdString();
        EXPECT_TRUE(target.isStored()) << row.argument;
        EXPECT_EQ(target.connection()->host(), row.host) << row.argument;
    }
}

TEST(LaunchTarget, TelnetAddressesBecomeUnsavedConnections)
{
    struct Row {
        const char* argument;
        const char* host;
        quint64 port;
    };
    const Row rows[] = {
        {"telnet://mud.example.org:4000", "mud.example.org", 4000},
        {"telnet://mud.example.org", "mud.example.org", 23},
        {"TELNET://Mud.Example.ORG/", "mud.example.org", 23},
        {"telnet://mud.example.org:", "mud.example.org", 23},
        {"telnet://127.0.0.1:65535", "127.0.0.1", 65535},
        {"telnet://[::1]:4000", "::1", 4000},
        {"telnet://[::1]", "::1", 23},
        {"telnet://host:1", "host", 1},
    };
    for (const Row& row : rows) {
        const MUDLaunchTarget target = MUDLaunchTarget::resolve(row.argument, kStored);
        ASSERT_TRUE(target.isValid()) << row.argument << ": " << target.errorText().toStdString();
        EXPECT_FALSE(target.isStored()) << row.argument;
        const MUDConnection& connection = *target.connection();
        EXPECT_EQ(connection.host(), row.host) << row.argument;
        EXPECT_EQ(connection.port(), row.port) << row.argument;
        EXPECT_TRUE(connection.title().isEmpty()) << "an unsaved connection has no folder";
        EXPECT_TRUE(QRegularExpression("^[0-9A-F-]{36}$").match(connection.connectionId()).hasMatch())
            << connection.connectionId().toStdString();
    }
    EXPECT_NE(MUDLaunchTarget::resolve("telnet://a", {}).connection()->connectionId(),
              MUDLaunchTarget::resolve("telnet://a", {}).connection()->connectionId());
}

TEST(LaunchTarget, UnknownTitlesAndMalformedAddressesSayWhatIsWrong)
{
    struct Row {
        const char* argument;
        const char* reason;
    };
    const Row rows[] = {
        {"Nowhere", "No stored connection is titled \"Nowhere\""},
        {"", "No stored connection is titled \"\""},
        {"telnet://", "names no host"},
        {"telnet://:4000", "names no host"},
        {"telnet://host:0", "from 1 to 65535"},
        {"telnet://host:65536", "from 1 to 65535"},
        {"telnet://host:99999999999999999999", "from 1 to 65535"},
        {"telnet://host:-1", "from 1 to 65535"},
        {"telnet://host:4k", "from 1 to 65535"},
        {"telnet://host:23/look", "path"},
        {"telnet://host?x=1", "query"},
        {"telnet://user:secret@host", "user name"},
        {"telnet:host", "only telnet:// addresses"},
        {"http://host", "only telnet:// addresses"},
        {"telnet://ho st", "not a valid host"},
        {"telnet://::1:4000", "brackets"},
        {"telnet://[::1", "not closed"},
        {"telnet://[::1]x", "only a port"},
    };
    for (const Row& row : rows) {
        const MUDLaunchTarget target = MUDLaunchTarget::resolve(row.argument, kStored);
        EXPECT_FALSE(target.isValid()) << row.argument;
        EXPECT_TRUE(target.errorText().contains(QString::fromUtf8(row.reason)))
            << row.argument << ": " << target.errorText().toStdString();
        EXPECT_TRUE(target.errorText().contains(QString::fromUtf8(row.argument))) << "names what was asked";
    }
}
