# Sourced: a private PulseAudio sound server, the harness's sound card.
#
#   start_pulse DIR   starts one with its files in DIR; exports PULSE_SERVER
#                     (and PULSE_CLIENTCONFIG) so that Wine and Debian's tools
#                     started from here play into it; sets PULSE_PID
#   stop_pulse        ends it and forgets it
#
# Its default sink is a null sink, "vt": what programs play goes nowhere but
# into its monitor source, "vt.monitor", which a test or the demo records
# (parec) and so hears exactly what a listener would. Nothing of the user's
# own sound setup is read or written: the server's home, runtime and state
# folders all lie in DIR, and clients never start a server of their own.
start_pulse() {
  local dir=$1 socket i
  command -v pulseaudio >/dev/null 2>&1 || { echo "pulse: pulseaudio is not installed" >&2; return 1; }
  rm -rf "$dir"
  mkdir -p "$dir/home" "$dir/run" "$dir/state"
  dir=$(cd "$dir" && pwd)
  socket="$dir/native"
  # A Unix socket's path has room for 107 bytes.
  if [ ${#socket} -gt 100 ]; then socket="$(mktemp -d)/native"; fi
  cat >"$dir/server.pa" <<PA
load-module module-null-sink sink_name=vt rate=48000 channels=2 sink_properties=device.description=VT
set-default-sink vt
set-default-source vt.monitor
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
PA
  printf 'autospawn = no\n' >"$dir/client.conf"
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" \
    PULSE_RUNTIME_PATH="$dir/run" PULSE_STATE_PATH="$dir/state" \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=file:"$dir/server.log" </dev/null >/dev/null 2>&1 &
  PULSE_PID=$!
  export PULSE_SERVER="unix:$socket" PULSE_CLIENTCONFIG="$dir/client.conf"
  for i in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$PULSE_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "pulse: the sound server did not start (its log: $dir/server.log)" >&2
  stop_pulse
  return 1
}

stop_pulse() {
  if [ -n "${PULSE_PID:-}" ]; then
    kill "$PULSE_PID" 2>/dev/null || true
    wait "$PULSE_PID" 2>/dev/null || true
  fi
  PULSE_PID=""
  unset PULSE_SERVER PULSE_CLIENTCONFIG
}

# listen_start FILE.wav: records what the sound card plays (the null sink's
# monitor) into FILE.wav until listen_stop; sets LISTEN_PID. Returns once the
# recording runs (parec can take a second or two to start on a busy machine).
listen_start() {
  local i
  rm -f "$1"
  parec --device=vt.monitor --file-format=wav --rate=48000 --channels=2 --latency-msec=20 "$1" \
    </dev/null >/dev/null 2>&1 &
  LISTEN_PID=$!
  for i in $(seq 100); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt 4096 ] && return 0
    sleep 0.1
  done
  echo "pulse: the recording of $1 does not start" >&2
  return 1
}

# listen_stop: ends the recording (parec finishes the WAV file on SIGTERM).
listen_stop() {
  if [ -n "${LISTEN_PID:-}" ]; then
    kill "$LISTEN_PID" 2>/dev/null || true
    wait "$LISTEN_PID" 2>/dev/null || true
  fi
  LISTEN_PID=""
}

# spectrogram FILE.wav FILE.png TITLE: the recording drawn as time against
# frequency (sox), its channels mixed: the sound seen without speakers.
spectrogram() {
  sox "$1" -n remix - rate 16k spectrogram -x 900 -y 257 -z 80 -t "$3" -o "$2"
}
