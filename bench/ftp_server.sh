# Sourced by the benchmark scripts: start_ftp_server ROOT USER PASSWORD
# starts the test FTP server (pyftpdlib) on 127.0.0.1 with ROOT as its root
# and sets `port`; the server is stopped, and ROOT removed, when the script
# exits.
start_ftp_server() {
  local root=$1 user=$2 password=$3
  ftp_ready=$(mktemp)
  ftp_root=$root
  /usr/bin/python3 tests/ftp_server.py --root "$root" --user "$user" --password "$password" \
    --port 0 >"$ftp_ready" &
  ftp_server=$!
  trap 'kill "$ftp_server" 2>/dev/null; wait "$ftp_server" 2>/dev/null; rm -rf "$ftp_root" "$ftp_ready"' EXIT
  for _ in $(seq 100); do
    grep -q '^READY ' "$ftp_ready" && break
    sleep 0.1
  done
  port=$(awk '/^READY /{print $2}' "$ftp_ready")
  [ -n "$port" ] || { echo "FTP server did not start" >&2; exit 1; }
}
