#!/usr/bin/env bash
# Installs what is missing, builds the program, makes a demo installation
# under demo/ (two FTP servers on 127.0.0.1 included) and starts Bramlo on
# it. The servers stop when the program ends.
#
#   bash scripts/demo.sh          Jet3 (Access 97) demo databases
#   bash scripts/demo.sh --jet4   Access 2000 databases
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
format=()
[ "${1:-}" = "--jet4" ] && format=(--jet4)

bash scripts/install-deps.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display is available, so the window cannot open." >&2
  echo "Run the demo on a desktop, or under a virtual X server:" >&2
  echo "    xvfb-run -a bash scripts/demo.sh" >&2
  exit 1
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target bramlo bramlo-db make-demo -j "$(nproc)"

demo="$repo/demo"
rm -rf "$demo"
mkdir -p "$demo/order-ftp" "$demo/hosting-ftp"

# Demo logins. The order password is the installation's prefix "#" followed
# by the user name (the demo options hold no password row of their own).
order_user=D0042
order_password="#D0042"
hosting_user=webadmin
hosting_password=demo-pw99

pids=()
stop_servers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_servers EXIT

# Starts tests/ftp_server.py on a free port; sets server_port.
start_server() {
  local root=$1 user=$2 password=$3 fifo fd line
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  /usr/bin/python3 tests/ftp_server.py --root "$root" --user "$user" --password "$password" \
    --port 0 >"$fifo" 2>>"$demo/ftp-servers.log" &
  pids+=($!)
  # The FIFO goes as soon as it is open, so a server that never answers
  # leaves nothing behind.
  exec {fd}<"$fifo"
  rm -f "$fifo"
  line=
  read -r -t 20 line <&"$fd" || true
  exec {fd}<&-
  [[ $line == READY* ]] || { echo "The FTP server for $root did not start." >&2; exit 1; }
  server_port=${line#READY }
}
start_server "$demo/order-ftp" "$order_user" "$order_password"
order_port=$server_port
start_server "$demo/hosting-ftp" "$hosting_user" "$hosting_password"
hosting_port=$server_port

build/release/tools/make-demo/make-demo "$demo" "${format[@]}" \
  --order-host "127.0.0.1:$order_port" --order-user "$order_user" \
  --hosting-domain "127.0.0.1:$hosting_port" --hosting-user "$hosting_user" \
  --hosting-password "$hosting_password"

echo "Order server:   ftp://127.0.0.1:$order_port/ (root $demo/order-ftp)"
echo "Hosting server: ftp://127.0.0.1:$hosting_port/ (root $demo/hosting-ftp)"
echo "Web uploads (Tools menu) go to $demo/hosting-ftp/sites/127.0.0.1:$hosting_port/database/$order_user/"

cd "$demo/work"
"$repo/build/release/src/app/bramlo"
