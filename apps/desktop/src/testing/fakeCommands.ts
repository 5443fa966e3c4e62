// A stand-in for the binding module's `commands`: every call is logged as "name(args…)" and
// answered by the test's own function for that name, else with an empty success.
export function fakeCommands() {
  const calls: string[] = [];
  const answers: Record<string, (...args: any[]) => unknown> = {};
  const commands = new Proxy(
    {},
    {
      get: (_, name: string) =>
        async (...args: unknown[]) => {
          calls.push(`${name}(${args.map((a) => JSON.stringify(a)).join(",")})`);
          const answer = answers[name];
          return answer ? answer(...args) : { status: "ok", data: null };
        },
    },
  );
  return { calls, answers, commands };
}
