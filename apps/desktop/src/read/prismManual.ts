// Tells Prism, before it loads, not to highlight the page by itself (it only highlights on request).
(globalThis as { Prism?: unknown }).Prism = { manual: true, disableWorkerMessageHandler: true };
export {};
