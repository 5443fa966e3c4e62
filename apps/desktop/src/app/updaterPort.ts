// The update checker's view of the shell's updater and process plug-ins.
import { Channel, checkForUpdate, downloadUpdate, installUpdate, restartApp, type DownloadEvent } from "@vantorel/ipc";
import type { UpdaterPort } from "./updateChecker";

export const shellUpdater: UpdaterPort = {
  async check() {
    const info = await checkForUpdate();
    if (!info) return null;
    let bytesRid: number | null = null;
    return {
      version: info.version,
      async download(onEvent) {
        const channel = new Channel<DownloadEvent>(onEvent);
        try {
          bytesRid = await downloadUpdate(info.rid, channel);
        } finally {
          channel.close();
        }
      },
      async install() {
        if (bytesRid === null) throw new Error("no downloaded update to install");
        await installUpdate(info.rid, bytesRid);
      },
    };
  },
  restart: () => restartApp(),
};
