#include "platform/instance_lock_qt.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zorv {
namespace {

// A later start learns from the lock file which process runs, to let it take
// the foreground before it hands its arguments over.
TEST(InstanceLockOwner, TheLockFileNamesItsHolderAndNobodyOnceFree) {
    test::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "owner.lock").string());
    {
        InstanceLock held(path);
        ASSERT_EQ(held.try_lock(), InstanceLock::Try::Taken);
        InstanceLock other(path);
        EXPECT_EQ(other.try_lock(), InstanceLock::Try::HeldElsewhere);
        EXPECT_EQ(other.owner_pid(), static_cast<std::uint32_t>(QCoreApplication::applicationPid()));
    }
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write("not a pid\n");
    garbage.close();
    EXPECT_EQ(InstanceLock(path).owner_pid(), 0u) << "a file that names no process gives 0";
}

}  // namespace
}  // namespace zorv
