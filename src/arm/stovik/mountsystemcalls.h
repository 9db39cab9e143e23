#pragma once

namespace stovik {

// The one place where the stick service mounts and unmounts: mount(2) and
// umount(2) on the instrument. Off-device it never touches the host's
// mounts; a stand-in below NIVRA_ROOT takes their place: the stick is a
// directory at the relocated device path ("$NIVRA_ROOT/dev/sda1"), a mount
// puts a link to it in place of the relocated mount point (the directory
// there is set aside and comes back at the unmount), and every call is
// appended to "$NIVRA_ROOT/var/lib/nivra-sim/mount.calls" as
// "mount <device> <dir> ro|rw <result>" or "umount <dir> <result>", the
// result "ok" or "failed: <reason>". The stand-in fails as the system
// calls do: a missing or non-directory device or mount point, a mount point
// already in use, an unmount of what is not mounted.
class MountSystemCalls
{
public:
    // 0 on success, -1 with errno set otherwise, as the system calls.
    static int mount(const char* device, const char* dir, const char* fileSystemType, unsigned long flags,
                     const char* options);
    static int umount(const char* dir);

    // The stand-in's record file, below the root.
    static const char* const CALL_RECORD;
};

} // namespace stovik
