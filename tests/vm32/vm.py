#!/usr/bin/env python3
"""Boots the 32-bit-capable Debian guest (tests/vm32/image builds it) under qemu's
software emulation and runs SHARE/run.sh inside it, SHARE being a host folder the
guest mounts at /host over 9p (read-write). The guest's console is this program's
output; run.sh's exit code is the exit code (124: timeout, 125: the guest died).

  vm.py boot SHARE   cold boot of the image itself, writable (used to set it up)
  vm.py cold SHARE   cold boot on a throw-away overlay (when the warm state fails)
  vm.py save         cold boot to the ready wine session, saved as the warm state
  vm.py run SHARE    restores the warm state on a throw-away overlay and runs SHARE/run.sh

Environment: MORVIK_VM32_DIR (the image cache), MORVIK_VM32_TIMEOUT (seconds, 1800).
The qemu command line must be the same for save and run; tests/vm32/image
re-saves the warm state whenever this file changes.
"""
import json
import os
import socket
import subprocess
import sys
import threading
import time

D = os.environ.get('MORVIK_VM32_DIR', '/var/cache/morvik-vm32')
TIMEOUT = int(os.environ.get('MORVIK_VM32_TIMEOUT', '1800'))
IMAGE, KERNEL, INITRD = f'{D}/morvik.img', f'{D}/morvik-vmlinuz', f'{D}/morvik-initrd.img'
WARM_STATE, WARM_DISK = f'{D}/morvik-warm.state', f'{D}/morvik-warm.qcow2'
APPEND = ('root=/dev/vda rw rootfstype=ext4 console=ttyS0 init=/usr/sbin/morvik-init panic=-1 quiet loglevel=3 '
          'mitigations=off')


def qemu(drive, fmt, share, append, extra):
    # -cpu qemu64: "max" breaks 32-bit wine on qemu 7.2's emulation (SMAP and iret).
    return ['qemu-system-x86_64', '-machine', 'pc', '-accel', 'tcg,thread=multi', '-cpu', 'qemu64',
            '-smp', os.environ.get('MORVIK_VM32_SMP', '2'), '-m', '3072',
            '-kernel', KERNEL, '-initrd', INITRD, '-append', append,
            '-drive', f'file={drive},if=virtio,format={fmt},cache=unsafe',
            '-virtfs', f'local,path={share},mount_tag=host,security_model=none,id=host',
            '-display', 'none', '-nodefaults', '-serial', 'stdio', '-no-reboot'] + extra


def exit_code(share):
    try:
        with open(f'{share}/.exitcode') as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return 125


def qmp(path):
    s = socket.socket(socket.AF_UNIX)
    for _ in range(200):
        try:
            s.connect(path)
            break
        except OSError:
            time.sleep(0.05)
    f = s.makefile('rw')
    f.readline()

    def command(name, **arguments):
        f.write(json.dumps({'execute': name, 'arguments': arguments}) + '\n')
        f.flush()
        while True:
            reply = json.loads(f.readline())
            if 'return' in reply or 'error' in reply:
                return reply

    command('qmp_capabilities')
    return command


def boot(share, snapshot=False):
    share = os.path.abspath(share)
    if os.path.exists(f'{share}/.exitcode'):
        os.unlink(f'{share}/.exitcode')
    try:
        subprocess.run(qemu(IMAGE, 'raw', share, APPEND, ['-snapshot'] if snapshot else []),
                       stdin=subprocess.DEVNULL, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return 124
    return exit_code(share)


def save():
    start = time.time()
    for f in (WARM_DISK, WARM_STATE):
        if os.path.exists(f):
            os.unlink(f)
    subprocess.check_call(['qemu-img', 'create', '-q', '-f', 'qcow2', '-b', IMAGE, '-F', 'raw', WARM_DISK])
    share = f'{D}/warm-share'
    os.makedirs(share, exist_ok=True)
    monitor = f'{D}/warm.qmp'
    if os.path.exists(monitor):
        os.unlink(monitor)
    p = subprocess.Popen(qemu(WARM_DISK, 'qcow2', share, APPEND + ' morvik.warm=1',
                              ['-qmp', f'unix:{monitor},server=on,wait=off']),
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # A guest that never gets its wine session up would otherwise hold the save forever.
    watchdog = threading.Timer(TIMEOUT, p.kill)
    watchdog.start()
    ready = False
    for line in p.stdout:
        sys.stdout.write(line.decode(errors='replace'))
        sys.stdout.flush()
        if b'MORVIK-VM32: READY' in line:
            ready = True
            break
    watchdog.cancel()
    if not ready:
        p.kill()
        p.wait()
        print('vm32: the guest never said it was ready', flush=True)
        return 1
    booted = time.time()
    command = qmp(monitor)
    command('stop')
    refused = command('migrate', uri=f'exec:cat > {WARM_STATE}').get('error')
    while not refused:
        migration = command('query-migrate')['return']
        status = migration.get('status')
        if status in ('completed', 'failed', 'cancelled'):
            break
        time.sleep(0.5)
    if refused:
        status, migration = 'refused', {'error-desc': refused.get('desc')}
    command('quit')
    p.wait()
    if os.path.exists(monitor):
        os.unlink(monitor)
    if status != 'completed' or not os.path.exists(WARM_STATE):
        print(f'vm32: saving the state {status}: {migration.get("error-desc", "no reason given")}', flush=True)
        return 1
    print(f'vm32: warm state saved (boot to a ready wine session {booted - start:.0f} s, '
          f'save {time.time() - booted:.0f} s, {os.path.getsize(WARM_STATE) >> 20} MB)', flush=True)
    return 0


def run(share):
    share = os.path.abspath(share)
    if os.path.exists(f'{share}/.exitcode'):
        os.unlink(f'{share}/.exitcode')
    start = time.time()
    runs = f'{D}/runs'
    os.makedirs(runs, exist_ok=True)
    overlay, monitor = f'{runs}/{os.getpid()}.qcow2', f'{runs}/{os.getpid()}.qmp'
    subprocess.check_call(['qemu-img', 'create', '-q', '-f', 'qcow2', '-b', WARM_DISK, '-F', 'qcow2', overlay])
    p = subprocess.Popen(qemu(overlay, 'qcow2', share, APPEND + ' morvik.warm=1',
                              ['-incoming', f'exec:cat {WARM_STATE}', '-qmp', f'unix:{monitor},server=on,wait=off']),
                         stdin=subprocess.PIPE)
    try:
        command = qmp(monitor)
        # The state was saved from a stopped guest: it comes back paused.
        while command('query-migrate')['return'].get('status') != 'completed':
            time.sleep(0.1)
        command('cont')
        print(f'vm32: warm state restored in {time.time() - start:.1f} s', flush=True)
        time.sleep(0.5)
        p.stdin.write(b'go\n')
        p.stdin.flush()
        p.wait(timeout=TIMEOUT)
        code = exit_code(share)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        code = 124
    finally:
        for f in (overlay, monitor):
            if os.path.exists(f):
                os.unlink(f)
    print(f'vm32: guest run ended after {time.time() - start:.0f} s with exit code {code}', flush=True)
    return code


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] in ('boot', 'cold'):
        sys.exit(boot(sys.argv[2], snapshot=sys.argv[1] == 'cold'))
    if len(sys.argv) == 2 and sys.argv[1] == 'save':
        sys.exit(save())
    if len(sys.argv) == 3 and sys.argv[1] == 'run':
        sys.exit(run(sys.argv[2]))
    sys.exit(__doc__)
