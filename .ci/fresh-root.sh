# Sourced by .ci/run and .ci/check-run: a fresh minimal Debian 12 root holding a fresh clone of
# this checkout's HEAD, and a way to run a command in it as root through chroot.
#
# The finished base root is kept as a tarball in $KELM_CI_CACHE (default /var/cache/kelm-ci),
# named by a hash of the recipe that made it, so a changed recipe makes a new one. Each run
# unpacks it into a temporary directory under $KELM_CI_TMP (default /var/tmp) and removes it at
# the end. Everything mounted for the run lives in a private mount namespace and everything
# started in it in a private PID namespace: when the run ends or is killed, the kernel takes
# both down, so nothing stays mounted and nothing keeps running.

set -euo pipefail

CHECKOUT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${KELM_CI_CACHE:-/var/cache/kelm-ci}
TMPBASE=${KELM_CI_TMP:-/var/tmp}
SUITE=bookworm

say() { printf '[ci %(%H:%M:%S)T] %s\n' -1 "$*"; }

if [[ $(id -u) -ne 0 ]]; then
  exec sudo --preserve-env=KELM_CI_CACHE,KELM_CI_TMP,TERM -- "$0" "$@"
fi

# Where this machine's apt takes SUITE from (deb822 or one-line sources), else DEFAULT.
configured_uri() {
  local suite=$1 default=$2 f line uri=
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    # The first stanza whose suites include it.
    uri=$(awk -v s="$suite" '
      /^[[:space:]]*$/ { if (u != "" && hit) { print u; exit } u = ""; hit = 0; next }
      tolower($1) == "uris:" { u = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == s) hit = 1 }
      END { if (u != "" && hit) print u }' "$f" | head -n1)
    [[ -n $uri ]] && { echo "${uri%/}"; return; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    while read -r line; do
      # deb [options] URI SUITE COMPONENTS...
      read -r -a w <<<"${line//\[*\]/}"
      if [[ ${w[0]:-} == deb && ${w[2]:-} == "$suite" && ${w[1]:-} == http* ]]; then echo "${w[1]%/}"; return; fi
    done <"$f"
  done
  echo "$default"
}

MIRROR=$(configured_uri $SUITE http://deb.debian.org/debian)
SECURITY=$(configured_uri $SUITE-security http://deb.debian.org/debian-security)

# How the base root is made, run as `bash -c RECIPE _ TARGET`. Its text names the tarball.
base_recipe() {
  cat <<EOF
set -euo pipefail
debootstrap --variant=minbase $SUITE "\$1" $MIRROR
rm -f "\$1/etc/apt/sources.list"
cat >"\$1/etc/apt/sources.list.d/debian.sources" <<'SOURCES'
Types: deb
URIs: $MIRROR
Suites: $SUITE $SUITE-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $SECURITY
Suites: $SUITE-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
# What the host lent the installation is not part of the root.
rm -f "\$1/etc/resolv.conf" "\$1/etc/hostname"
rm -rf "\$1"/var/cache/apt/archives/*.deb "\$1"/var/lib/apt/lists/* "\$1"/var/log/*.log
EOF
}

host_tools() {
  local need=()
  command -v debootstrap >/dev/null || need+=(debootstrap)
  command -v zstd >/dev/null || need+=(zstd)
  command -v git >/dev/null || need+=(git)
  if ((${#need[@]})); then
    say "installing on this machine: ${need[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
  fi
}

# Directories of runs that were killed outright: their owner is gone and, their namespaces gone
# with it, nothing is mounted under them any more.
sweep_stale() {
  local d pid
  for d in "$TMPBASE"/kelm-ci.*; do
    [[ -d $d && -f $d/owner ]] || continue
    read -r pid <"$d/owner" || continue
    kill -0 "$pid" 2>/dev/null && continue
    if mounted_under "$d"; then
      say "left in place, something is still mounted under it: $d"
    else
      say "removing the leftovers of an ended run: $d"
      rm -rf --one-file-system "$d"
    fi
  done
}

mounted_under() {
  # Field 5 of mountinfo is the mount point; spaces in it are written as \040.
  awk -v d="$1" '$5 == d || index($5, d "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo
}

# Sets BASE_TAR to the cached base root, making it first when this recipe has none yet.
base_root() {
  local recipe key tmp
  recipe=$(base_recipe)
  key=$(printf '%s\n' "$recipe" | sha256sum | cut -c1-16)
  BASE_TAR=$CACHE/$SUITE-minbase-$key.tar.zst
  mkdir -p "$CACHE"
  # One maker at a time; a second run waits for the first one's tarball.
  exec {lock}>"$CACHE/.lock"
  flock "$lock"
  if [[ -s $BASE_TAR ]]; then
    say "reusing the base root $BASE_TAR"
  else
    say "making the base root $BASE_TAR (debootstrap --variant=minbase $SUITE from $MIRROR)"
    local t0=$SECONDS
    tmp=$(mktemp -d "$TMPBASE/kelm-ci.XXXXXX")
    echo $$ >"$tmp/owner"
    # debootstrap mounts /proc and /sys in the target while it works: keep them in a namespace.
    unshare --mount --propagation private -- bash -c "$recipe" _ "$tmp/root" >"$tmp/debootstrap.log" 2>&1 || {
      tail -n 30 "$tmp/debootstrap.log" >&2
      rm -rf --one-file-system "$tmp"
      say "debootstrap failed"
      exit 1
    }
    tar --zstd --numeric-owner --xattrs --acls -C "$tmp/root" -cf "$BASE_TAR.part" .
    mv "$BASE_TAR.part" "$BASE_TAR"
    rm -rf --one-file-system "$tmp"
    say "base root made in $((SECONDS - t0)) s"
  fi
  flock -u "$lock"
  exec {lock}>&-
}

# Sets WORK (the run's directory) and ROOT (the fresh root in it) and clones HEAD into /src.
fresh_root() {
  WORK=$(mktemp -d "$TMPBASE/kelm-ci.XXXXXX")
  echo $$ >"$WORK/owner"
  trap remove_root EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  ROOT=$WORK/root
  mkdir "$ROOT"
  tar --zstd --numeric-owner --xattrs --acls -C "$ROOT" -xf "$BASE_TAR"
  git clone -q --no-hardlinks "$CHECKOUT" "$ROOT/src"
  say "fresh root $ROOT with a clone of $(git -C "$ROOT/src" log -1 --format='%h %s' | cut -c1-100)"
  # The root lives for one run: dpkg need not wait for each file it writes to reach the disk.
  echo force-unsafe-io >"$ROOT/etc/dpkg/dpkg.cfg.d/ci-unsafe-io"
  # Name resolution for apt, as a machine on this network would have it.
  cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
  # Packages an earlier run downloaded from the mirror are not fetched again; apt still checks
  # each against the archive's index and installs it as usual.
  if compgen -G "$CACHE/debs/*.deb" >/dev/null; then
    cp -l "$CACHE"/debs/*.deb "$ROOT/var/cache/apt/archives/" 2>/dev/null ||
      cp "$CACHE"/debs/*.deb "$ROOT/var/cache/apt/archives/"
    say "$(ls "$CACHE"/debs/*.deb | wc -l) downloaded packages offered to apt"
  fi
}

# Keeps the packages this run's root downloaded for the next run, and only those.
keep_debs() {
  compgen -G "$ROOT/var/cache/apt/archives/*.deb" >/dev/null || return 0
  local next
  next=$(mktemp -d "$CACHE/.debs.XXXXXX")
  cp -l "$ROOT"/var/cache/apt/archives/*.deb "$next/" 2>/dev/null ||
    cp "$ROOT"/var/cache/apt/archives/*.deb "$next/"
  rm -rf "$CACHE/debs.old"
  [[ -d $CACHE/debs ]] && mv "$CACHE/debs" "$CACHE/debs.old"
  mv "$next" "$CACHE/debs"
  rm -rf "$CACHE/debs.old"
}

remove_root() {
  local status=$?
  trap - EXIT INT TERM
  if [[ -n ${WORK:-} && -d $WORK ]]; then
    if mounted_under "$WORK"; then
      say "not removing $WORK: something is still mounted under it"
    else
      rm -rf --one-file-system "$WORK"
      say "fresh root removed"
    fi
  fi
  exit "$status"
}

# in_root COMMAND: runs COMMAND with bash -c inside the fresh root as root, with a clean login
# environment, /proc, /sys and /dev in place, and its output on stdout.
in_root() {
  local inner
  inner=$(cat <<'EOF'
set -e
R=$1; shift
mount -t proc proc "$R/proc"
mount --rbind /sys "$R/sys"
mount --rbind /dev "$R/dev"
# Shared memory of its own, as a machine of its own has.
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$R/dev/shm"
chroot "$R" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM="${TERM:-dumb}" \
  /bin/bash -c "cd /src && $*"
EOF
)
  # The PID namespace's first process is the inner shell, waiting for the command; if the run is
  # killed, --kill-child ends it and the kernel ends everything else started in it.
  unshare --mount --propagation private --pid --fork --kill-child -- bash -c "$inner" _ "$ROOT" "$@"
}

NO_HOST_TOOLS=
host_tools || NO_HOST_TOOLS=1
sweep_stale
